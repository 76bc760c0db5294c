import { describe, expect, it } from "vitest";
import { has_tick, max_tick, say_date, say_iso, say_tick, time_units } from "./time";

// 2026-10-22 18:30:05.250 UTC, a Thursday.
const example = Date.UTC(2026, 9, 22, 18, 30, 5, 250);

describe("say_tick", () => {
  it.each([
    ["YYYY", "2026"], ["MMMM", "OCTOBER"], ["Mmmm", "October"], ["mmmm", "october"],
    ["MMM", "OCT"], ["Mmm", "Oct"], ["mmm", "oct"], ["MM", "10"], ["M", "10"],
    ["DDDD", "THURSDAY"], ["Dddd", "Thursday"], ["dddd", "thursday"],
    ["DDD", "THU"], ["Ddd", "Thu"], ["ddd", "thu"], ["DD", "22"], ["D", "22"],
    ["hh12", "06"], ["hh24", "18"], ["h12", "6"], ["h24", "18"], ["mm", "30"], ["ss", "05"],
    ["ttt", "250"], ["tt", "25"], ["t", "2"], ["AA", "PM"], ["aa", "pm"], ["A", "P"], ["a", "p"],
  ])("prints %s at the example moment as %s", (template, text) => {
    expect(say_tick(example, template)).toBe(text);
  });

  it.each([
    [0, "YYYY-MM-DD hh24:mm:ss.ttt Dddd", "1970-01-01 00:00:00.000 Thursday"],
    [example, "", ""],
    [example, "-- / !", "-- / !"],
    [example, "hh:mm", "hh:30"], // hh is not a token
    [example, "Y YY h hh m s", "Y YY h hh m s"],
    [example, "Date", "22p2e"], // single letters of tokens are tokens
    [example, "YYYYY", "2026Y"],
    [example, "D. Mmmm YYYY à h24时 🕒", "22. October 2026 à 18时 🕒"],
    [example, "Mmm—D", "Oct—22"],
    [max_tick, "Dddd YYYY-M-D h24 ttt", "Friday 9999-12-31 23 999"],
  ])("prints %i through %j as %j", (tick, template, text) => {
    expect(say_tick(tick, template)).toBe(text);
  });

  it("keeps a lone surrogate and a surrogate pair whole", () => {
    expect(say_tick(example, "\uD83D\uDD52a\uD800D")).toBe("\uD83D\uDD52p\uD80022");
  });

  it.each([
    [30 * 60000, "12 12 AM am A a"],
    [12 * 3600000, "12 12 PM pm P p"],
    [11 * 3600000 + 59 * 60000, "11 11 AM am A a"],
    [23 * 3600000, "11 11 PM pm P p"],
  ])("reads the 12-hour clock %i ms into the day", (offset, text) => {
    expect(say_tick(Date.UTC(2026, 9, 22) + offset, "hh12 h12 AA aa A a")).toBe(text);
  });

  it("rounds a fraction of a millisecond down", () => {
    expect(say_tick(1.9, "ttt")).toBe("001");
    expect(say_tick(max_tick + 0.5, "ttt")).toBe("999");
  });

  it.each([
    [-1, "not a tick: -1"],
    [-0.5, "not a tick: -0.5"],
    [max_tick + 1, "not a tick: 253402300800000"],
    [NaN, "not a tick: NaN"],
    [Infinity, "not a tick: Infinity"],
    ["5", "not a tick: 5"],
    [undefined, "not a tick: undefined"],
  ])("refuses %j as a tick", (tick, message) => {
    expect(() => say_tick(tick as number, "YYYY")).toThrow(new Error(message));
  });

  it("refuses a template that is not text", () => {
    expect(() => say_tick(0, 12 as unknown as string)).toThrow(new Error("expected template text: 12"));
    expect(() => say_tick(0, null as unknown as string)).toThrow(new Error("expected template text: null"));
  });
});

describe("ticks", () => {
  it.each([
    [0, true], [max_tick, true], [253402300800000, false], [-1, false], [1.5, false],
    [2 ** 53, false], [Number.MAX_SAFE_INTEGER, false], [NaN, false], ["0", false], [null, false],
  ])("has_tick(%j) is %j", (value, answer) => {
    expect(has_tick(value)).toBe(answer);
  });

  it("writes ISO and date texts", () => {
    expect(say_iso(0)).toBe("1970-01-01T00:00:00Z");
    expect(say_iso(example)).toBe("2026-10-22T18:30:05Z");
    expect(say_date(example)).toBe("2026-Oct-22");
    expect(say_date(max_tick)).toBe("9999-Dec-31");
  });

  it("keeps the unit table fixed", () => {
    expect(time_units).toEqual({
      millisecond: 1, second: 1000, minute: 60000, hour: 3600000, day: 86400000,
      week: 604800000, year: 31557600000, month: 2629800000,
    });
    expect(Object.isFrozen(time_units)).toBe(true);
  });
});
