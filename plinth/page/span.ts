// Spans of time printed through duration templates such as "#.# s" or "# hours # minutes", and
// how long ago something was, in words.
import { time_units } from "./time";

type Unit = "year" | "month" | "week" | "day" | "hour" | "minute" | "second";

// Tried in this order, each in lower case, with a capital first letter and in upper case.
const aliases: ReadonlyArray<readonly [string, Unit]> = [
  ["years", "year"], ["yrs", "year"], ["yr", "year"], ["y", "year"],
  ["months", "month"], ["mos", "month"], ["mo", "month"],
  ["weeks", "week"], ["wks", "week"], ["w", "week"],
  ["days", "day"], ["d", "day"],
  ["hours", "hour"], ["hrs", "hour"], ["hr", "hour"], ["h", "hour"],
  ["minutes", "minute"], ["mins", "minute"], ["min", "minute"], ["m", "minute"],
  ["seconds", "second"], ["secs", "second"], ["sec", "second"], ["s", "second"],
];

function unit_word(letters: string): { word: string; unit: Unit } | undefined {
  for (const [alias, unit] of aliases) {
    const capital = alias[0].toUpperCase() + alias.slice(1);
    for (const word of [alias, capital, alias.toUpperCase()]) {
      if (letters.startsWith(word)) return { word, unit };
    }
  }
  return undefined;
}

interface Token {
  unit: Unit;
  decimals: number;
  space: string;
  word: string;
  after: string; // the literal text up to the next token
}

const token_pattern = /#(?:\.(#{1,3}))?(\s*)([A-Za-z]+)/g;

function cut_span(span: number): number {
  const whole = typeof span === "number" ? Math.trunc(span) : NaN;
  if (!Number.isSafeInteger(whole)) throw new Error("not a span of milliseconds: " + String(span));
  return whole;
}

// Whole units of size unit in amount, exactly: both are safe integers, and amount - rest is an
// exact multiple of unit, so the division rounds nothing.
function whole_units(amount: number, unit: number): number {
  return (amount - (amount % unit)) / unit;
}

/** The span, cut toward zero to whole milliseconds, printed through the template. */
export function say_span(span: number, template: string): string {
  const whole = cut_span(span);
  if (typeof template !== "string") throw new Error("expected template text: " + String(template));

  let before = "";
  const tokens: Token[] = [];
  let literal_start = 0;
  for (const match of template.matchAll(token_pattern)) {
    const [text, decimal_marks, space, letters] = match;
    const found = unit_word(letters);
    const decimals = decimal_marks?.length ?? 0;
    // No unit word, or decimals on a unit that has none: the match stays in the text as written.
    if (!found || (decimals > 0 && found.unit !== "second")) continue;
    const literal = template.slice(literal_start, match.index);
    if (tokens.length === 0) before = literal;
    else tokens[tokens.length - 1].after += literal;
    tokens.push({ unit: found.unit, decimals, space, word: found.word, after: letters.slice(found.word.length) });
    literal_start = match.index + text.length;
  }
  if (tokens.length === 0) return template;
  tokens[tokens.length - 1].after += template.slice(literal_start);

  // A bare m or M counts months beside years, weeks, days or hours: #y #m, #m #d; else minutes.
  tokens.forEach((token, index) => {
    if (token.word !== "m" && token.word !== "M") return;
    const previous = tokens[index - 1]?.unit;
    const next = tokens[index + 1]?.unit;
    if (previous === "year" || next === "week" || next === "day" || next === "hour") token.unit = "month";
  });

  const units = [...new Set(tokens.map((token) => token.unit))].sort((a, b) => time_units[b] - time_units[a]);
  const counts = new Map<Unit, number>();
  let rest = Math.abs(whole);
  for (const unit of units) {
    counts.set(unit, whole_units(rest, time_units[unit]));
    rest %= time_units[unit];
  }

  const printed = tokens.map((token) => {
    let number = String(counts.get(token.unit));
    if (token.decimals > 0) {
      number += "." + padded_fraction(rest, token.decimals);
    }
    return number;
  });
  const words = tokens.map((token, index) => {
    const plural = token.word.length > 1 && /[sS]$/.test(token.word);
    return printed[index] === "1" && plural ? token.word.slice(0, -1) : token.word;
  });

  let first = tokens.findIndex((token) => counts.get(token.unit) !== 0);
  if (first < 0) first = tokens.length - 1;
  let text = before;
  for (let index = first; index < tokens.length; index++) {
    text += printed[index] + tokens[index].space + words[index] + tokens[index].after;
  }
  // The sign goes only where a digit that is not zero shows: -5 ms through "# seconds" is 0 seconds.
  const shows_non_zero = printed.slice(first).some((number) => /[1-9]/.test(number));
  return whole < 0 && shows_non_zero ? "-" + text : text;
}

function padded_fraction(ms: number, decimals: number): string {
  return String(Math.floor(ms / 10 ** (3 - decimals))).padStart(decimals, "0");
}

const ago_units: ReadonlyArray<readonly [Unit, string]> = [
  ["year", "years"], ["month", "months"], ["week", "weeks"],
  ["day", "days"], ["hour", "hours"], ["minute", "minutes"],
];

/** How long ago a span was, in its largest whole unit: 2 weeks ago. Under a minute: just now. */
export function say_ago(span: number): string {
  const whole = cut_span(span);
  for (const [unit, plural] of ago_units) {
    if (whole >= time_units[unit]) return say_span(whole, "# " + plural + " ago");
  }
  return "just now";
}
