// The settings file, tolvane.toml: the schema of every setting, and the pure reading and writing of
// the file's text. The file is regenerated whole every time, so a person's edits come back in one
// fixed layout, with only the values that passed their checks.
import { parse } from "smol-toml";
import { parse_short } from "$plinth/short";
import { failureText } from "../host/outcome";
import { platform as here, type Platform } from "../platform";
import { comments, header } from "./settingsComments";
import { inTextOrder, nameOrder } from "./tomlOrder";

export type SettingValues = {
  downloads: { folders: string[] };
  associations: { default: "ask" | "yes" | "no" };
  login: { start: boolean };
  log: { record: boolean };
  update: { automatic: boolean; last: string; next: string };
  appearance: { mode: "light" | "dark" | "system"; font: "system" | "inter" | "verdana" };
  window: { x: number; y: number; width: number; height: number; maximized: boolean };
  screen: { x: number; y: number; width: number; height: number; scale: number };
};

export type Section = keyof SettingValues;
type Value = string | number | boolean | string[];
type Check = (value: never, platform: Platform) => boolean;

export type Entry = {
  section: Section;
  key: string;
  factory: Value;
  comment?: string;
  check?: Check;
};

const oneOf =
  (...allowed: string[]) =>
  (value: string) =>
    allowed.includes(value);
// Past 2^53 a whole number is written in a form the reader refuses (all its digits) or takes as a
// float (1e+21), so the file could not give it back; the reader's limit is the setting's.
const whole = (value: number) => Number.isSafeInteger(value);
const tickOrEmpty = (value: string) => value === "" || parse_short(value) !== false;
// A folder has to name something, and a control character in it is never what a person meant.
const folderList = (value: unknown[]) =>
  value.every((entry) => typeof entry === "string" && entry.trim() !== "" && !/[\u0000-\u001f\u007f]/.test(entry));

// The typefaces offered on each system; Verdana is not on Linux.
export function typefaces(platform: Platform): string[] {
  return platform === "Linux" ? ["system", "inter"] : ["system", "inter", "verdana"];
}

// In file order: sections by first appearance, keys within a section as listed.
export const schema: readonly Entry[] = Object.freeze([
  { section: "downloads", key: "folders", factory: ["~/Downloads/tolvane"], comment: comments["downloads.folders"], check: folderList },
  { section: "associations", key: "default", factory: "ask", comment: comments["associations.default"], check: oneOf("ask", "yes", "no") },
  { section: "login", key: "start", factory: false, comment: comments["login.start"] },
  { section: "log", key: "record", factory: false, comment: comments["log.record"] },
  { section: "update", key: "automatic", factory: true, comment: comments["update.automatic"] },
  { section: "update", key: "last", factory: "", check: tickOrEmpty },
  { section: "update", key: "next", factory: "", check: tickOrEmpty },
  { section: "appearance", key: "mode", factory: "system", comment: comments["appearance.mode"], check: oneOf("light", "dark", "system") },
  {
    section: "appearance",
    key: "font",
    factory: "system",
    comment: comments["appearance.font"],
    check: (value: string, platform: Platform) => typefaces(platform).includes(value),
  },
  { section: "window", key: "x", factory: 0, comment: comments["window.x"], check: whole },
  { section: "window", key: "y", factory: 0, check: whole },
  { section: "window", key: "width", factory: 0, check: whole },
  { section: "window", key: "height", factory: 0, check: whole },
  { section: "window", key: "maximized", factory: false, comment: comments["window.maximized"] },
  { section: "screen", key: "x", factory: 0, comment: comments["screen.x"], check: whole },
  { section: "screen", key: "y", factory: 0, check: whole },
  { section: "screen", key: "width", factory: 0, check: whole },
  { section: "screen", key: "height", factory: 0, check: whole },
  { section: "screen", key: "scale", factory: 0, check: whole },
] as Entry[]);

const sections: Section[] = [...new Set(schema.map((entry) => entry.section))];

// A fresh object with every factory value; lists are copies, never the schema's own.
export function factory_settings(): SettingValues {
  const settings: Record<string, Record<string, Value>> = {};
  for (const { section, key, factory } of schema) {
    settings[section] ??= {};
    settings[section][key] = copy(factory);
  }
  return settings as SettingValues;
}

// A value as the file writes it; problems quote values this way too.
export function say_value(value: unknown): string {
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "number") return String(value);
  if (Array.isArray(value)) return "[" + value.map(say_value).join(", ") + "]";
  // JSON's string escapes are TOML's, except that TOML refuses a raw DEL.
  return JSON.stringify(textOf(value)).replaceAll("\u007f", "\\u007f");
}

export function write_settings(settings: SettingValues): string {
  const lines: string[] = [...header];
  const values = settings as unknown as Record<string, Record<string, unknown>>;
  for (const section of sections) {
    const entries = schema.filter((entry) => entry.section === section);
    const said = entries.map((entry) => say_value(values[section][entry.key]));
    // String lengths are UTF-16 code units, which is what the column is counted in.
    const keyWidth = Math.max(...entries.map((entry) => entry.key.length));
    const valueWidth = Math.max(...said.map((text) => text.length));
    lines.push("", `[${section}]`);
    entries.forEach((entry, n) => {
      if (entry.comment !== undefined) lines.push(`# ${entry.comment}`);
      lines.push(`${entry.key.padEnd(keyWidth)} = ${said[n].padEnd(valueWidth)} # factory ${say_value(entry.factory)}`);
    });
  }
  return lines.join("\n") + "\n";
}

export type ReadSettings = { settings: SettingValues; problems: string[]; parsed: boolean };

// The settings a text holds, factory values standing in for any that are missing or bad, and one
// problem text for each thing that was not taken.
export function read_settings(text: string, platform: Platform = here): ReadSettings {
  const settings = factory_settings();
  let document: Record<string, unknown>;
  try {
    document = parse(text);
  } catch (error) {
    return { settings, problems: [`could not read the file, ${readerMessage(error)}`], parsed: false };
  }
  const problems: string[] = [];
  const values = settings as unknown as Record<string, Record<string, Value>>;
  for (const entry of schema) {
    const table = document[entry.section];
    if (!isTable(table) || !Object.hasOwn(table, entry.key)) continue;
    const value = table[entry.key];
    const problem = refusal(entry, value, platform);
    if (problem !== "") problems.push(problem);
    else values[entry.section][entry.key] = copy(value as Value);
  }
  const order = nameOrder(text);
  for (const name of inTextOrder(Object.keys(document), order.names)) {
    const value = document[name];
    if (!isTable(value)) {
      problems.push(`${name} is not one of tolvane's settings`);
      continue;
    }
    for (const key of inTextOrder(Object.keys(value), order.keys.get(name) ?? [])) {
      if (!schema.some((entry) => entry.section === name && entry.key === key)) {
        problems.push(`${name}.${key} is not one of tolvane's settings`);
      }
    }
  }
  return { settings, problems, parsed: true };
}

// Why a value cannot be a setting's: its type or its check, as a problem text; "" when it can.
export function refusal(entry: Entry, value: unknown, platform: Platform = here): string {
  const name = `${entry.section}.${entry.key}`;
  if (!sameType(value, entry.factory)) return `${name} has to be ${typeWord(entry.factory)}, so ${say_value(value)} was ignored`;
  if (entry.check && !entry.check(value as never, platform)) return `${name} cannot be ${say_value(value)}, so it was ignored`;
  return "";
}

export function copy<T>(value: T): T {
  return (Array.isArray(value) ? [...value] : value) as T;
}

// Dates and times come back from the reader as Date objects; they are neither tables nor strings.
function isTable(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);
}

function sameType(value: unknown, factory: Value): boolean {
  if (Array.isArray(factory)) return Array.isArray(value);
  return !Array.isArray(value) && typeof value === typeof factory;
}

function typeWord(factory: Value): string {
  return Array.isArray(factory) ? "a list" : typeof factory;
}

// The text of a value that has no form of its own in the file: dates as TOML writes them, tables as
// JSON (the reader's tables have no prototype, so String() would throw on them).
function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Date) return value.toISOString();
  if (typeof value === "object" && value !== null) return JSON.stringify(value);
  return String(value);
}

// The reader's own message, which names the problem and then quotes the lines around it with a caret
// under the place; only its trailing line feeds are left out.
function readerMessage(error: unknown): string {
  return failureText(error).trimEnd();
}
