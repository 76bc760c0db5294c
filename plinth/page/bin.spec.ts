import { describe, expect, it } from "vitest";
import { Bin } from "./bin";
import { Data } from "./data";

describe("Bin", () => {
  it("takes bytes up to its capacity, then is full", () => {
    const bin = new Bin(2);
    bin.add(0);
    bin.add(255);
    expect(bin.size).toBe(2);
    expect(bin.capacity).toBe(2);
    expect([...bin.array]).toEqual([0, 255]);
    expect(() => bin.add(1)).toThrow(new Error("a Bin of 2 bytes is full"));
    expect(bin.size).toBe(2);
  });

  it("takes a whole Data that fits and refuses one that does not", () => {
    const bin = new Bin(5);
    bin.add(new Data({ text: "ab" }));
    bin.add(7);
    expect(() => bin.add(new Data({ text: "xyz" }))).toThrow(new Error("a Bin of 5 bytes holding 3 can't take 3 more"));
    bin.add(new Data({ text: "cd" }));
    expect(bin.data.base16).toBe("6162076364");
    expect(() => bin.add(new Data({ array: new Uint8Array(0) }))).not.toThrow();
  });

  it("shares its buffer with array and data", () => {
    const bin = new Bin(4);
    bin.add(1);
    const array = bin.array;
    const data = bin.data;
    expect(array.length).toBe(1);
    expect(data.size).toBe(1);
    expect(array.buffer).toBe(data.array.buffer);
    bin.add(2);
    expect(bin.array.buffer).toBe(array.buffer);
  });

  it.each([[256], [-1], [1.5], [NaN]])("refuses %j as a byte", (value) => {
    expect(() => new Bin(4).add(value)).toThrow(new Error("not a byte: " + String(value)));
  });

  it.each([["1", "1"], [null, "null"], [[1], "1"], [new Uint8Array([1]), "1"]])("refuses %j as neither byte nor Data", (value, shown) => {
    expect(() => new Bin(4).add(value as never)).toThrow(new Error("a Bin takes a byte or a Data: " + shown));
  });

  it.each([[-1], [2.5], [NaN]])("refuses a capacity of %j", (capacity) => {
    expect(() => new Bin(capacity)).toThrow(new Error("not a count: " + String(capacity)));
  });

  it("names its type Bin", () => {
    expect(Object.prototype.toString.call(new Bin(0))).toBe("[object Bin]");
  });
});
