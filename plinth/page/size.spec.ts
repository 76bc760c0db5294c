import { describe, expect, it } from "vitest";
import { say_size, size_units } from "./size";

describe("say_size", () => {
  it.each([
    [0, "0 bytes"],
    [1, "1 byte"],
    [2, "2 bytes"],
    [9999, "9999 bytes"],
    [10000, "9 KB"],
    [10239999, "9999 KB"],
    [10240000, "9 MB"],
    [50 * size_units.mb, "50 MB"],
    [12 * size_units.kb, "12 KB"],
    [size_units.pb, "1024 TB"],
    [Number.MAX_SAFE_INTEGER, "8191 TB"],
  ])("says %i bytes as %j", (bytes, text) => {
    expect(say_size(bytes)).toBe(text);
  });

  it.each([[-1], [1.5], [NaN], [2 ** 53], ["5"]])("refuses %j", (bytes) => {
    expect(() => say_size(bytes as number)).toThrow(new Error("not a count: " + String(bytes)));
  });

  it("keeps the unit table fixed", () => {
    expect(size_units).toEqual({ b: 1, kb: 1024, mb: 1048576, gb: 1073741824, tb: 1099511627776, pb: 2 ** 50 });
    expect(Object.isFrozen(size_units)).toBe(true);
  });
});
