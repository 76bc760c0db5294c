import { describe, expect, it } from "vitest";
import { say_ago, say_span } from "./span";
import { time_units } from "./time";

const { second, minute, hour, day, week, month, year } = time_units;

describe("say_span", () => {
  it.each([
    [1234, "#.## seconds", "1.23 seconds"],
    [1000, "#.## seconds", "1.00 seconds"],
    [12345, "#.# s", "12.3 s"],
    [90000, "# minutes ago", "1 minute ago"],
    [40 * day, "# years # months # days", "1 month 9 days"],
    [3600000, "# hours # minutes", "1 hour 0 minutes"],
    [0, "# hours # minutes", "0 minutes"],
    [-5, "# seconds", "0 seconds"],
    [-65000, "# m # s", "-1 m 5 s"],
    [400 * day, "#y #m #d", "1y 1m 4d"],
    [5000, "#.## minutes", "#.## minutes"], // decimals on minutes: no token
  ])("prints %i through %j as %j", (span, template, text) => {
    expect(say_span(span, template)).toBe(text);
  });

  it.each([
    // The month rule: a bare m beside years, or before weeks, days or hours, counts months.
    [2 * month + 3 * day, "#m #d", "2m 3d"],
    [2 * hour + 3 * minute, "#h #m", "2h 3m"],
    [3 * minute + 4 * second, "#m #s", "3m 4s"],
    [year + 5 * minute, "#y #m", "1y 0m"],
    [2 * month + hour, "#M #h", "2M 1h"],
    [2 * month + 3 * week, "#m #w", "2m 3w"],
    [90 * minute, "#min", "90min"], // min is minutes wherever it stands
    // Aliases in three cases; extra letters after the word stay as text.
    [2 * hour, "# Hours", "2 Hours"],
    [2 * hour, "# HRS", "2 HRS"],
    [hour, "# Hrs", "1 Hr"],
    [2 * minute, "#mins", "2mins"],
    [2 * day, "# daysx", "2 daysx"],
    [2 * week, "# wks, # d", "2 wks, 0 d"],
    [3 * second, "#ms", "0ms"], // not milliseconds: the m is minutes and the s stays as text
    [3 * minute, "#ms", "3ms"],
    [1500, "# sec", "1 sec"], // one letter words and words without s keep their form
    [1000, "# s", "1 s"],
    [61 * second, "#.### s", "61.000 s"],
    [61001, "# min #.### s", "1 min 1.001 s"],
    [999, "#.### s", "0.999 s"],
    // Text around tokens stays; leading zero tokens go with the text after them.
    [3 * hour, "up # days, # hours and # minutes.", "up 3 hours and 0 minutes."],
    [0, "[# h | # m]", "[0 m]"],
    [0, "# minutes ago", "0 minutes ago"],
    // No token: unchanged, as are # marks that stand alone.
    [12, "nothing here", "nothing here"],
    [12, "# ? #", "# ? #"],
    [12, "#.#### s", "#.###0 s"], // four decimals are too many: only the last # is a token
    [12, "# units", "# units"],
    // Cut toward zero before anything else.
    [1999.9, "# s", "1 s"],
    [-1999.9, "# s", "-1 s"],
    [-15, "#.## s", "-0.01 s"],
    [-4, "#.## s", "0.00 s"],
  ])("prints %i through %j as %j", (span, template, text) => {
    expect(say_span(span, template)).toBe(text);
  });

  it.each([
    [NaN, "not a span of milliseconds: NaN"],
    [Infinity, "not a span of milliseconds: Infinity"],
    [2 ** 53, "not a span of milliseconds: 9007199254740992"],
    ["5", "not a span of milliseconds: 5"],
  ])("refuses %j as a span", (span, message) => {
    expect(() => say_span(span as number, "# s")).toThrow(new Error(message));
  });

  it("counts exactly up to the largest safe integer", () => {
    expect(say_span(Number.MAX_SAFE_INTEGER, "# d #.### s")).toBe("104249991 d 32340.991 s");
    expect(say_span(-Number.MAX_SAFE_INTEGER, "# y # mo")).toBe("-285420 y 11 mo");
  });

  it("refuses a template that is not text", () => {
    expect(() => say_span(5, undefined as unknown as string)).toThrow(new Error("expected template text: undefined"));
  });
});

describe("say_ago", () => {
  it.each([
    [59999, "just now"],
    [0, "just now"],
    [-5 * day, "just now"],
    [60000, "1 minute ago"],
    [119999, "1 minute ago"],
    [2 * hour, "2 hours ago"],
    [day, "1 day ago"],
    [14 * day, "2 weeks ago"],
    [45 * day, "1 month ago"],
    [800 * day, "2 years ago"],
  ])("says %i ms was %j", (span, text) => {
    expect(say_ago(span)).toBe(text);
  });

  it("refuses what is not a span", () => {
    expect(() => say_ago(NaN)).toThrow(new Error("not a span of milliseconds: NaN"));
  });
});
