import { describe, expect, it } from "vitest";
import { parse_short, short_to_tick, tick_to_short } from "./short";
import { max_tick } from "./time";

describe("short form", () => {
  it.each([
    [Date.UTC(1970, 0, 1), "1970"],
    [Date.UTC(2027, 0, 1), "2027"],
    [Date.UTC(2026, 11, 1), "2026dec"],
    [Date.UTC(2026, 9, 22), "2026oct22"],
    [Date.UTC(2026, 9, 22, 18), "2026oct22.18"],
    [Date.UTC(2026, 9, 22, 0, 5), "2026oct22.0005"],
    [Date.UTC(2026, 9, 22, 18, 30), "2026oct22.1830"],
    [Date.UTC(2026, 9, 22, 18, 30, 5, 250), "2026oct22.1830.5250"],
    [Date.UTC(2026, 9, 22, 18, 30, 0, 5), "2026oct22.1830.5"],
    // Once the hour shows, month and day show too; the minute only when it is past 0.
    [Date.UTC(2026, 0, 1, 1), "2026jan1.01"],
    [Date.UTC(2026, 0, 1, 0, 0, 0, 1), "2026jan1.0000.1"],
    [Date.UTC(2026, 1, 28, 0, 59, 59, 999), "2026feb28.0059.59999"],
    [max_tick, "9999dec31.2359.59999"],
  ])("writes %i as %s and reads it back", (tick, text) => {
    expect(tick_to_short(tick)).toBe(text);
    expect(short_to_tick(text)).toBe(tick);
    expect(parse_short(text)).toBe(tick);
  });

  it.each([
    "2026dec1", // the form is 2026dec
    "2026jan", // the form is 2026
    "2026.1830", // the form is 2026jan1.1830
    "2026oct22.1830.05250", // a leading zero
    "2026feb30", // rolls over to March 2nd
    "2026jan1.0100", // the form is 2026jan1.01
    "2026oct22.1800", // the form is 2026oct22.18
    "2026oct022",
    "2026Oct22", // month letters are lower case only
    "1969dec31", // before 1970
    "2026oct32", "2026oct0", "2026oct22.24", "2026oct22.1860", "2026oct22.1830.60000",
    "2026oct22.183", "2026oct22.1830.5.1", "2026oct22.", "2026oct22.1830.", "2026oct22.18.",
    "", "202", "20266", "2026o", "2026octo", "2026oct2x", "2026oct22.1a", "2026oct22.1830.-5",
    "१९७०", "2026oct22.1830.5e3", " 2026", "2026 ",
  ])("refuses %j", (text) => {
    expect(() => short_to_tick(text)).toThrow(new Error("not the short form of a tick: " + JSON.stringify(text)));
    expect(parse_short(text)).toBe(false);
  });

  it("answers the tick 0 for 1970, not false", () => {
    expect(parse_short("1970")).toBe(0);
  });

  it("refuses what is not text", () => {
    expect(() => short_to_tick(1970 as unknown as string)).toThrow(new Error("not the short form of a tick: 1970"));
    expect(parse_short(null as unknown as string)).toBe(false);
  });

  it.each([[-1], [1.5], [max_tick + 1], [NaN], ["0"]])("refuses to write %j", (tick) => {
    expect(() => tick_to_short(tick as number)).toThrow(new Error("not a tick: " + String(tick)));
  });

  it("round-trips random ticks over the whole range, and ticks on each field's edge", () => {
    let seed = 20261022;
    const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
    const ticks: number[] = [0, max_tick];
    for (let i = 0; i < 20000; i++) {
      const tick = Math.floor((random() + random() / 2 ** 32) * (max_tick + 1));
      // Whole days, hours and minutes too, so the shorter levels are exercised often.
      ticks.push(tick, tick - (tick % 86400000), tick - (tick % 3600000), tick - (tick % 60000));
    }
    for (const tick of ticks) {
      const text = tick_to_short(tick);
      expect(short_to_tick(text), text).toBe(tick);
    }
  });
});
