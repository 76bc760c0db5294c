// The short form of a tick, for settings that people edit by hand: as few characters as the moment
// allows, like 2026oct22.1830. Each moment has exactly one short form, and only that text reads back.
import { fields_of, has_tick, month_names, padded } from "./time";

const month_abbreviations = month_names.map((name) => name.slice(0, 3).toLowerCase());

/** The short form of a tick; a fraction of a millisecond is refused, not rounded. */
export function tick_to_short(tick: number): string {
  if (!has_tick(tick)) throw new Error("not a tick: " + String(tick));
  const f = fields_of(tick);
  const ms_of_minute = f.second * 1000 + f.millisecond;
  // The finest field past its start value decides how much is written.
  let level = 0;
  if (f.month > 0) level = 1;
  if (f.day > 1) level = 2;
  if (f.hour > 0) level = 3;
  if (f.minute > 0) level = 4;
  if (ms_of_minute > 0) level = 5;

  let text = padded(f.year, 4);
  if (level >= 1) text += month_abbreviations[f.month];
  if (level >= 2) text += String(f.day);
  if (level >= 3) text += "." + padded(f.hour, 2);
  if (level >= 4) text += padded(f.minute, 2);
  if (level >= 5) text += "." + String(ms_of_minute);
  return text;
}

const digits = /^[0-9]+$/;

// Reads any text shaped like a short form, including ones that are not the one form of their
// moment (2026dec1, 2026feb30); the strict reading below refuses those.
function read_leniently(text: unknown): number | undefined {
  if (typeof text !== "string") return undefined;
  const pieces = text.split(".");
  if (pieces.length > 3) return undefined;
  const [date, time, ms] = pieces;

  if (![4, 7, 8, 9].includes(date.length) || !digits.test(date.slice(0, 4))) return undefined;
  const year = Number(date.slice(0, 4));
  let month = 0;
  if (date.length >= 7) {
    month = month_abbreviations.indexOf(date.slice(4, 7));
    if (month < 0) return undefined;
  }
  let day = 1;
  if (date.length >= 8) {
    if (!digits.test(date.slice(7))) return undefined;
    day = Number(date.slice(7));
  }

  let hour = 0;
  let minute = 0;
  if (time !== undefined) {
    if (!digits.test(time) || (time.length !== 2 && time.length !== 4)) return undefined;
    hour = Number(time.slice(0, 2));
    if (time.length === 4) minute = Number(time.slice(2));
  }
  let ms_of_minute = 0;
  if (ms !== undefined) {
    if (!digits.test(ms)) return undefined;
    ms_of_minute = Number(ms);
  }

  if (year < 1970 || day < 1 || day > 31 || hour > 23 || minute > 59 || ms_of_minute > 59999) {
    return undefined;
  }
  // Date.UTC rolls a day past the end of its month over into the next month.
  return Date.UTC(year, month, day, hour, minute) + ms_of_minute;
}

function read_strictly(text: unknown): number | undefined {
  const tick = read_leniently(text);
  return tick !== undefined && tick_to_short(tick) === text ? tick : undefined;
}

/** The tick whose short form the text is; throws for any other text. */
export function short_to_tick(text: string): number {
  const tick = read_strictly(text);
  if (tick === undefined) throw new Error("not the short form of a tick: " + JSON.stringify(text));
  return tick;
}

/** As short_to_tick, but false instead of throwing. The tick 0 (the text 1970) is an answer. */
export function parse_short(text: string): number | false {
  return read_strictly(text) ?? false;
}
