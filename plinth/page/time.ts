// Ticks: the one way the whole system writes a moment, as milliseconds since
// 1970-01-01T00:00:00.000Z (UTC, proleptic Gregorian calendar, no leap seconds), printed through text
// templates. The host's form prints the same text for the same tick and template.

/** Milliseconds per unit; other modules write their intervals in these. */
export const time_units = Object.freeze({
  millisecond: 1,
  second: 1000,
  minute: 60000,
  hour: 3600000,
  day: 86400000,
  week: 604800000,
  year: 31557600000, // 365.25 days
  month: 2629800000, // a twelfth of that year
});

/** The last millisecond of 9999-12-31: every tick has a four-digit year. */
export const max_tick = 253402300799999;

export const month_names = Object.freeze([
  "January", "February", "March", "April", "May", "June",
  "July", "August", "September", "October", "November", "December",
]);
export const weekday_names = Object.freeze([
  "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
]);

/** True for a safe integer from 0 to max_tick. */
export function has_tick(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0 && (value as number) <= max_tick;
}

export interface Fields {
  year: number;
  month: number; // 0 for January
  day: number;
  hour: number;
  minute: number;
  second: number;
  millisecond: number;
  weekday: number; // 0 for Sunday
}

/** The calendar fields of a tick that has passed has_tick. */
export function fields_of(tick: number): Fields {
  const date = new Date(tick);
  return {
    year: date.getUTCFullYear(),
    month: date.getUTCMonth(),
    day: date.getUTCDate(),
    hour: date.getUTCHours(),
    minute: date.getUTCMinutes(),
    second: date.getUTCSeconds(),
    millisecond: date.getUTCMilliseconds(),
    weekday: date.getUTCDay(),
  };
}

export function padded(number: number, width: number): string {
  return String(number).padStart(width, "0");
}

type Say = (fields: Fields) => string;

function hour12(fields: Fields): number {
  return fields.hour % 12 === 0 ? 12 : fields.hour % 12;
}

// A name token cut to its length when shorter than four letters, in the case the token shows:
// all upper, all lower, or mixed for the name as stored.
function name_token(token: string, name: (fields: Fields) => string): Say {
  const length = token.length < 4 ? token.length : Infinity;
  const letters = token === token.toUpperCase() ? "upper" : token === token.toLowerCase() ? "lower" : "stored";
  return (fields) => {
    const cut = name(fields).slice(0, length);
    return letters === "upper" ? cut.toUpperCase() : letters === "lower" ? cut.toLowerCase() : cut;
  };
}

const month_name = (f: Fields) => month_names[f.month];
const weekday_name = (f: Fields) => weekday_names[f.weekday];
const am_pm = (f: Fields) => (f.hour < 12 ? "AM" : "PM");

// Tried in this order at each position: longer tokens stand before their prefixes.
const tokens: ReadonlyArray<readonly [string, Say]> = [
  ["YYYY", (f) => String(f.year)],
  ["MMMM", name_token("MMMM", month_name)],
  ["Mmmm", name_token("Mmmm", month_name)],
  ["mmmm", name_token("mmmm", month_name)],
  ["MMM", name_token("MMM", month_name)],
  ["Mmm", name_token("Mmm", month_name)],
  ["mmm", name_token("mmm", month_name)],
  ["MM", (f) => padded(f.month + 1, 2)],
  ["M", (f) => String(f.month + 1)],
  ["DDDD", name_token("DDDD", weekday_name)],
  ["Dddd", name_token("Dddd", weekday_name)],
  ["dddd", name_token("dddd", weekday_name)],
  ["DDD", name_token("DDD", weekday_name)],
  ["Ddd", name_token("Ddd", weekday_name)],
  ["ddd", name_token("ddd", weekday_name)],
  ["DD", (f) => padded(f.day, 2)],
  ["D", (f) => String(f.day)],
  ["hh12", (f) => padded(hour12(f), 2)],
  ["hh24", (f) => padded(f.hour, 2)],
  ["h12", (f) => String(hour12(f))],
  ["h24", (f) => String(f.hour)],
  ["mm", (f) => padded(f.minute, 2)],
  ["ss", (f) => padded(f.second, 2)],
  ["ttt", (f) => padded(f.millisecond, 3)],
  ["tt", (f) => padded(Math.floor(f.millisecond / 10), 2)],
  ["t", (f) => String(Math.floor(f.millisecond / 100))],
  ["AA", name_token("AA", am_pm)],
  ["aa", name_token("aa", am_pm)],
  ["A", name_token("A", am_pm)],
  ["a", name_token("a", am_pm)],
];

/** The tick (rounded down to a whole millisecond) printed through the template. */
export function say_tick(tick: number, template: string): string {
  const whole = typeof tick === "number" ? Math.floor(tick) : NaN;
  if (!has_tick(whole)) throw new Error("not a tick: " + String(tick));
  if (typeof template !== "string") throw new Error("expected template text: " + String(template));
  const fields = fields_of(whole);
  let text = "";
  let at = 0;
  scan: while (at < template.length) {
    for (const [token, say] of tokens) {
      if (template.startsWith(token, at)) {
        text += say(fields);
        at += token.length;
        continue scan;
      }
    }
    // One whole character, so that a pair of surrogates is never split.
    const character = String.fromCodePoint(template.codePointAt(at)!);
    text += template.slice(at, at + character.length);
    at += character.length;
  }
  return text;
}

/** ISO 8601 in whole seconds: 2026-10-22T18:30:05Z. */
export function say_iso(tick: number): string {
  return say_tick(tick, "YYYY-MM-DDThh24:mm:ssZ");
}

/** The date for people: 2026-Oct-22. */
export function say_date(tick: number): string {
  return say_tick(tick, "YYYY-Mmm-D");
}
