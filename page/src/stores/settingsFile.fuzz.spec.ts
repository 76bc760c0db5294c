// Fuzzing the settings reader with broken and random TOML, starting from the factory file: whatever a
// person or a crash leaves in tolvane.toml, reading it must not throw, must keep to the schema, and
// a file that does not read is never written over. A short run is part of the page's tests;
// FUZZ_SECONDS=600 gives a long one (scripts/fuzz.sh sets it), FUZZ_SEED repeats a reported run.
import fc from "fast-check";
import { afterAll, afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FakeHost } from "../host/fakeHost";
import { oneFileHost } from "../host/oneFileHost";
import type { Paths } from "../host/paths";
import { examplePaths } from "../host/examplePaths";
import type { Platform } from "../platform";
import { Settings } from "./settings.svelte";
import { factory_settings, read_settings, schema, write_settings, type SettingValues } from "./settingsFile";

// Node's environment, which the page's own types do not know.
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
const seconds = Number(env.FUZZ_SECONDS ?? 0);
const seed = env.FUZZ_SEED === undefined ? undefined : Number(env.FUZZ_SEED);
// Without a time budget each property runs a fixed number of inputs, a few seconds in all; with one,
// the three properties share it.
function budget<T>(runs: number): fc.Parameters<T> {
  return seconds > 0 ? { numRuns: Number.MAX_SAFE_INTEGER, interruptAfterTimeLimit: (seconds * 1000) / 3, seed } : { numRuns: runs, seed };
}

const figures: string[] = [];
afterAll(() => {
  if (figures.length) console.log(`settings fuzz: ${figures.join("; ")}`);
});

// Runs a property, keeps how many inputs it saw, and fails with fast-check's report (the seed and the
// smallest failing input) when one failed.
async function check<T extends unknown[]>(name: string, property: fc.IRawProperty<T>, runs: number) {
  const started = Date.now();
  const outcome = await fc.check(property, budget<T>(runs));
  figures.push(`${name} ${outcome.numRuns} inputs in ${((Date.now() - started) / 1000).toFixed(1)} s${outcome.failed ? ", FAILED" : ""}`);
  if (outcome.failed) throw new Error(fc.defaultReportMessage(outcome));
  expect(outcome.numRuns).toBeGreaterThan(0);
}

const factoryText = write_settings(factory_settings());

// Pieces of TOML and of this file that a mutation splices in: syntax, the schema's own names, values
// of every TOML type, and characters readers trip on.
const sectionNames = [...new Set(schema.map((entry) => entry.section))];
const keyNames = schema.map((entry) => entry.key);
const tokens = [
  "=", " = ", "\"", "'", "\"\"\"", "'''", "[", "]", "[[", "]]", "{", "}", ",", ".", "#", "\n", "\r\n", "\r", "\t", "\\", "\\u", "\\U0010FFFF",
  "\\uD800", "\\x00", "true", "false", "0", "-0", "+1", "1e400", "0x7fffffffffffffff", "99999999999999999999", "inf", "-nan", "1_000",
  "3.14", "1979-05-27T07:32:00Z", "1979-05-27", "07:32:00", "[]", "[1, \"a\"]", "[\"~\", \"\"]", "{a = 1}", "\"\\u0000\"",
  "\u0000", "\u007f", "\u0085", "\u2028", "\ufeff", "\ufffd", "\ud800", "é", "😀", "__proto__", "constructor", "toString",
  "hasOwnProperty", "prototype", "\"__proto__\"", "a.b", "\"a.b\"", "x".repeat(300),
  ...sectionNames.flatMap((name) => [name, `[${name}]`, `[[${name}]]`, `${name}.`]),
  ...keyNames,
];

type Edit = { at: number; length: number; kind: "delete" | "insert" | "replace" | "repeat" | "swap"; piece: string };

const piece = fc.oneof(
  { weight: 4, arbitrary: fc.constantFrom(...tokens) },
  { weight: 1, arbitrary: fc.string({ unit: "binary", maxLength: 12 }) },
  { weight: 1, arbitrary: fc.string({ unit: fc.constantFrom(...tokens), maxLength: 6 }) },
);
const edit: fc.Arbitrary<Edit> = fc.record({
  at: fc.double({ min: 0, max: 1, noNaN: true }),
  length: fc.integer({ min: 0, max: 40 }),
  kind: fc.constantFrom("delete", "insert", "replace", "repeat", "swap"),
  piece,
});

// Applies edits at relative places, so the same edits fit texts of any length.
function mutate(text: string, edits: Edit[]): string {
  for (const { at, length, kind, piece } of edits) {
    const start = Math.floor(at * text.length);
    const end = Math.min(text.length, start + length);
    if (kind === "delete") text = text.slice(0, start) + text.slice(end);
    else if (kind === "insert") text = text.slice(0, start) + piece + text.slice(start);
    else if (kind === "replace") text = text.slice(0, start) + piece + text.slice(end);
    else if (kind === "repeat") text = text.slice(0, end) + text.slice(start, end) + text.slice(end);
    else {
      const lines = text.split("\n");
      const a = Math.floor(at * lines.length);
      const b = (a + length) % lines.length;
      [lines[a], lines[b]] = [lines[b], lines[a]];
      text = lines.join("\n");
    }
  }
  return text;
}

// Values of the types the schema holds and of the types it does not, for written-out documents.
const scalar = fc.oneof(
  fc.boolean(),
  fc.integer(),
  fc.double({ noNaN: false }),
  fc.string({ unit: "binary", maxLength: 20 }),
  fc.constantFrom("ask", "yes", "no", "light", "dark", "system", "inter", "verdana", "~/Downloads", "./d", "", "2026oct22.1830", "2027"),
);
const tomlValue: fc.Arbitrary<unknown> = fc.oneof(scalar, fc.array(scalar, { maxLength: 4 }), fc.dictionary(fc.string({ maxLength: 5 }), scalar, { maxKeys: 3 }));
const tomlKey = fc.oneof(fc.constantFrom(...keyNames, "__proto__", "constructor"), fc.string({ maxLength: 8 }));

// A TOML document laid out by hand (the reader's own writer would refuse some of it), with the
// schema's sections and random ones.
const document = fc
  .array(
    fc.record({
      section: fc.oneof(fc.constantFrom(...sectionNames), fc.string({ maxLength: 8 })),
      entries: fc.array(fc.tuple(tomlKey, tomlValue), { maxLength: 5 }),
    }),
    { maxLength: 8 },
  )
  .map((tables) =>
    tables
      .map(({ section, entries }) => [`[${JSON.stringify(section)}]`, ...entries.map(([key, value]) => `${JSON.stringify(key)} = ${tomlOf(value)}`)].join("\n"))
      .join("\n\n"),
  );

function tomlOf(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(tomlOf).join(", ")}]`;
  if (typeof value === "string") return JSON.stringify(value);
  if (typeof value === "number") return Number.isNaN(value) ? "nan" : value === Infinity ? "inf" : value === -Infinity ? "-inf" : String(value);
  if (typeof value === "object" && value !== null) return `{ ${Object.entries(value).map(([k, v]) => `${JSON.stringify(k)} = ${tomlOf(v)}`).join(", ")} }`;
  return String(value);
}

// Settings the store could hold, written out by the program itself and then mutated: reaches places
// in the file that the factory values never fill.
const validSettings: fc.Arbitrary<SettingValues> = fc
  .record({
    folders: fc.array(fc.string({ unit: "grapheme", minLength: 1, maxLength: 20 }).filter((s) => s.trim() !== "" && !/[\u0000-\u001f\u007f]/.test(s)), { maxLength: 3 }),
    associations: fc.constantFrom("ask", "yes", "no"),
    x: fc.integer({ min: -100000, max: 100000 }),
    width: fc.nat(),
    maximized: fc.boolean(),
    mode: fc.constantFrom("light", "dark", "system"),
  })
  .map(({ folders, associations, x, width, maximized, mode }) => {
    const settings = factory_settings();
    settings.downloads.folders = folders;
    settings.associations.default = associations as SettingValues["associations"]["default"];
    Object.assign(settings.window, { x, width, maximized });
    settings.appearance.mode = mode as SettingValues["appearance"]["mode"];
    return settings;
  });

const mutatedFactory = fc.array(edit, { minLength: 1, maxLength: 8 }).map((edits) => mutate(factoryText, edits));
const mutatedWritten = fc.tuple(validSettings, fc.array(edit, { minLength: 1, maxLength: 6 })).map(([s, edits]) => mutate(write_settings(s), edits));
const anyText = fc.oneof(
  { weight: 5, arbitrary: mutatedFactory },
  { weight: 2, arbitrary: mutatedWritten },
  { weight: 2, arbitrary: document },
  { weight: 1, arbitrary: fc.string({ unit: "binary", maxLength: 400 }) },
);
const platforms: Platform[] = ["Linux", "macOS", "Windows"];

// What the program goes on with: every value of the factory's type, and each check passed.
function keepsToSchema(settings: SettingValues, platform: Platform): boolean {
  const values = settings as unknown as Record<string, Record<string, unknown>>;
  return schema.every(({ section, key, factory, check }) => {
    const value = values[section]?.[key];
    const typed = Array.isArray(factory) ? Array.isArray(value) : typeof value === typeof factory && !Array.isArray(value);
    return typed && (!check || check(value as never, platform));
  });
}

describe("the settings reader, fuzzed", () => {
  it("never throws, and either reads the text within the schema or says in one line why not", async () => {
    const property = fc.property(anyText, fc.constantFrom(...platforms), (text, platform) => {
      const read = read_settings(text, platform);
      expect(keepsToSchema(read.settings, platform)).toBe(true);
      if (!read.parsed) {
        expect(read.settings).toEqual(factory_settings());
        expect(read.problems).toHaveLength(1);
        expect(read.problems[0]).toMatch(/^could not read the file, /);
      }
      for (const problem of read.problems) expect(typeof problem).toBe("string");
    });
    await check("reader", property, 1500);
  }, 60_000 + seconds * 2000);

  it("what it read, written out again, reads back the same with nothing to complain of", async () => {
    const property = fc.property(anyText, (text) => {
      // Text as the store has it: decoded from the file's bytes, so never a lone surrogate.
      const decoded = new TextDecoder().decode(new TextEncoder().encode(text));
      const read = read_settings(decoded, "Linux");
      fc.pre(read.parsed);
      const again = read_settings(write_settings(read.settings), "Linux");
      expect(again).toEqual({ settings: read.settings, problems: [], parsed: true });
    });
    await check("round trip", property, 1000);
  }, 60_000 + seconds * 2000);
});

describe("the settings store on fuzzed files", () => {
  const path = "/home/ana/.local/share/example.tolvane.tolvane/tolvane.toml";
  const paths: Paths = examplePaths({ settings: path });
  let host: FakeHost;
  let file: Uint8Array;

  beforeEach(() => {
    host = oneFileHost(() => file, (bytes) => (file = bytes)).install();
  });
  afterEach(() => host.remove());
  const same = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((byte, n) => byte === b[n]);

  // Bytes as a crash or another editor might leave them: the texts above, cut short, with stray
  // bytes that are not UTF-8, or with a byte-order mark.
  const bytes = fc
    .tuple(anyText, fc.constantFrom("whole", "cut", "stray", "bom"), fc.double({ min: 0, max: 1, noNaN: true }), fc.integer({ min: 0x80, max: 0xff }))
    .map(([text, damage, at, byte]) => {
      const encoded = new TextEncoder().encode(text);
      const place = Math.floor(at * encoded.length);
      if (damage === "cut") return encoded.slice(0, place);
      if (damage === "stray") return Uint8Array.from([...encoded.slice(0, place), byte, ...encoded.slice(place)]);
      if (damage === "bom") return Uint8Array.from([0xef, 0xbb, 0xbf, ...encoded]);
      return encoded;
    });

  it("never writes over a file that does not read, and what it writes reads back cleanly", async () => {
    const property = fc.asyncProperty(bytes, async (given) => {
      file = given;
      host.calls.length = 0;
      const store = new Settings();
      await store.load(paths);
      await new Promise((resolve) => setTimeout(resolve, 0));
      const writes = host.callsOf("disk_write").length + host.callsOf("desktop_exit_hold").length;
      const text = new TextDecoder().decode(given);
      const read = read_settings(text, "Linux");
      if (!read.parsed) {
        expect(writes).toBe(0);
        expect(same(file, given)).toBe(true);
        expect(store.settings).toEqual(factory_settings());
      } else if (writes > 0) {
        const after = read_settings(new TextDecoder("utf-8", { fatal: true }).decode(file), "Linux");
        expect(after.parsed && after.problems).toEqual([]);
        expect(after.settings).toEqual(store.settings);
      }
      // Either way the store goes on with settings inside the schema.
      expect(keepsToSchema(store.settings, "Linux")).toBe(true);
      // Saving later never touches a file it left alone.
      await store.save();
      if (!read.parsed) expect(same(file, given)).toBe(true);
    });
    await check("store", property, 300);
  }, 60_000 + seconds * 2000);
});
