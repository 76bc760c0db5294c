import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FakeHost } from "../host/fakeHost";
import { oneFileHost } from "../host/oneFileHost";
import { examplePaths } from "../host/examplePaths";
import type { Paths } from "../host/paths";
import { Settings } from "./settings.svelte";
import { factory_settings, say_value, write_settings } from "./settingsFile";

const settingsPath = "/home/ana/.local/share/example.tolvane.tolvane/tolvane.toml";
const paths: Paths = examplePaths({ settings: settingsPath });

const missing = "No such file or directory (os error 2)";
const denied = "Permission denied (os error 13)";

let host: FakeHost;
// The settings file on the fake disk: its bytes, or the error reading it gives.
let file: Uint8Array | string;

beforeEach(() => {
  file = missing;
  host = oneFileHost(() => file, (bytes) => (file = bytes)).install();
});

afterEach(() => host.remove());

const encode = (text: string) => new TextEncoder().encode(text);
const factoryText = () => write_settings(factory_settings());
const written = () => host.callsOf("disk_write").map((call) => new TextDecoder().decode(new Uint8Array(call.args.data as number[])));
const handedDown = () => host.callsOf("desktop_exit_hold").map((call) => call.args);

// Lets the calls that are not waited for (handing down) run.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function loaded(): Promise<Settings> {
  const store = new Settings();
  await store.load(paths);
  await settle();
  return store;
}

describe("load", () => {
  it("on a first run writes the file with every factory value, handing it down first", async () => {
    const store = await loaded();
    expect(host.logged()).toEqual([`settings: first run, so writing ${settingsPath} with every setting at its factory value`]);
    expect(written()).toEqual([factoryText()]);
    expect(host.callsOf("disk_write")[0].args.path).toBe(settingsPath);
    expect(handedDown()).toEqual([{ path: settingsPath, text: factoryText() }]);
    expect(host.calls.findIndex((c) => c.command === "desktop_exit_hold")).toBeLessThan(host.calls.findIndex((c) => c.command === "disk_write"));
    expect(store.settings).toEqual(factory_settings());
  });

  it("only hands down a file that equals its regenerated text", async () => {
    const text = factoryText().replace("start = false # factory false", "start = true # factory false");
    file = encode(text);
    const store = await loaded();
    expect(store.settings.login.start).toBe(true);
    expect(written()).toEqual([]);
    expect(handedDown()).toEqual([{ path: settingsPath, text }]);
    expect(host.logged()).toEqual([]);
  });

  it("reads past a byte-order mark, and so does not write a file that differs from its text only by one", async () => {
    file = new Uint8Array([0xef, 0xbb, 0xbf, ...encode(factoryText())]);
    await loaded();
    expect(written()).toEqual([]);
    expect(handedDown()).toHaveLength(1);
  });

  it("rewrites a hand-edited file in the regenerated layout, with only the good values", async () => {
    file = encode(['# my own note', "[appearance]", 'mode = "dark"', "[login]", 'start = "yes"', "[window]", "x = 1.5", "y = 30", "tilt = 2"].join("\n"));
    const store = await loaded();
    expect(host.logged()).toEqual([
      'settings: login.start has to be boolean, so "yes" was ignored',
      "settings: window.x cannot be 1.5, so it was ignored",
      "settings: window.tilt is not one of tolvane's settings",
    ]);
    const expected = factory_settings();
    expected.appearance.mode = "dark";
    expected.window.y = 30;
    expect(store.settings).toEqual(expected);
    expect(written()).toEqual([write_settings(expected)]);
  });

  it("rewrites a file whose only change is a reordered key or a comment", async () => {
    const reordered = factoryText().replace("last      = \"\"   # factory \"\"\nnext      = \"\"   # factory \"\"", 'next = ""\nlast = ""');
    expect(reordered).not.toBe(factoryText());
    file = encode(reordered);
    await loaded();
    expect(written()).toEqual([factoryText()]);
    expect(host.logged()).toEqual([]);
  });

  it("leaves a file that is not all UTF-8 as it is, rather than rewrite a folder name with U+FFFD", async () => {
    file = new Uint8Array([...encode('[downloads]\nfolders = ["~/T'), 0xe9, 0xff, ...encode('l"]\n')]);
    const before = file.slice();
    const store = await loaded();
    expect(store.settings).toEqual(factory_settings());
    expect(host.logged()).toEqual([
      "settings: could not read the file, it is not UTF-8 text",
      `settings: leaving ${settingsPath} exactly as it is, and running on factory settings until it's fixed`,
    ]);
    store.settings.log.record = true;
    await store.save();
    store.remember();
    expect(file).toEqual(before);
    expect(host.callsOf("desktop_exit_hold")).toEqual([]);
  });

  it("rewrites a file whose only stray bytes are in a comment, which the rewrite drops", async () => {
    file = new Uint8Array([...encode("# caf"), 0xe9, ...encode("\n[log]\nrecord = true\n")]);
    const store = await loaded();
    expect(store.settings.log.record).toBe(true);
    expect(written()).toHaveLength(1);
    expect(written()[0]).toContain("record = true # factory false");
  });

  it.each([
    ["a file that is not TOML", () => encode("[login\nstart = true\n")],
    ["a file with a key given twice", () => encode("[login]\nstart = true\nstart = true\n")],
  ])("leaves %s exactly as it is and runs on factory settings, never writing it this run", async (_name, bytes) => {
    file = bytes();
    const before = file.slice();
    const store = await loaded();
    const lines = host.logged();
    expect(lines).toHaveLength(2);
    expect(lines[0].startsWith("settings: could not read the file, Invalid TOML document: ")).toBe(true);
    expect(lines[1]).toBe(`settings: leaving ${settingsPath} exactly as it is, and running on factory settings until it's fixed`);
    expect(store.settings).toEqual(factory_settings());
    store.settings.appearance.mode = "dark";
    store.settings.window.x = 40;
    await store.save();
    store.remember();
    await settle();
    expect(host.callsOf("disk_write")).toEqual([]);
    expect(host.callsOf("desktop_exit_hold")).toEqual([]);
    expect(file).toEqual(before);
  });

  // Only error 2 itself means a first run: errors 20 to 29 share its digit, and taking one of them for
  // a missing file would write factory settings over the person's.
  it.each([
    denied,
    "Not a directory (os error 20)",
    "Is a directory (os error 21)",
    "Too many open files (os error 24)",
    "No space left on device (os error 28)",
    "Read-only file system (os error 29)",
    "Input/output error (os error 5)",
  ])("leaves alone a file it cannot read because %s", async (error) => {
    file = error;
    const store = await loaded();
    expect(host.logged()).toEqual([`settings: leaving alone ${settingsPath}, because reading it said: ${error}`]);
    store.settings.log.record = true;
    await store.save();
    store.remember();
    await settle();
    expect(host.callsOf("disk_write")).toEqual([]);
    expect(host.callsOf("desktop_exit_hold")).toEqual([]);
  });

  it("touches no file without a settings path", async () => {
    const store = new Settings();
    await store.load({ ...paths, data: "", settings: "", state: "" });
    store.settings.log.record = true;
    await store.save();
    store.remember();
    await settle();
    expect(host.calls).toEqual([]);
    expect(store.paths?.settings).toBe("");
  });
});

describe("save and remember", () => {
  it("do nothing before load", async () => {
    const store = new Settings();
    store.settings.log.record = true;
    await store.save();
    store.remember();
    await settle();
    expect(host.calls).toEqual([]);
  });

  it("save writes the file only when its text changes", async () => {
    file = encode(factoryText());
    const store = await loaded();
    await store.save();
    expect(written()).toEqual([]);
    store.settings.appearance.mode = "dark";
    await store.save();
    await store.save();
    const expected = factory_settings();
    expected.appearance.mode = "dark";
    expect(written()).toEqual([write_settings(expected)]);
  });

  it("a failed write is logged and tried again on the next save", async () => {
    file = encode(factoryText());
    const store = await loaded();
    host.on("disk_write", () => {
      throw "No space left on device (os error 28)";
    });
    store.settings.appearance.mode = "light";
    await store.save();
    expect(host.logged()).toEqual([`settings: writing ${settingsPath}: No space left on device (os error 28)`]);
    host.on("disk_write", () => null);
    await store.save();
    expect(host.callsOf("disk_write")).toHaveLength(2);
  });

  it("remember hands the text down when it changed and writes nothing", async () => {
    file = encode(factoryText());
    const store = await loaded();
    store.settings.window.x = 270;
    store.settings.window.width = 900;
    store.remember();
    store.remember();
    await settle();
    expect(written()).toEqual([]);
    const texts = handedDown().map((args) => args.text as string);
    expect(texts).toHaveLength(2);
    expect(texts[1]).toContain("x         = 270   # factory 0");
    expect(texts[1]).toContain("width     = 900   # factory 0");
  });

  it("logs a hand-down the host refuses", async () => {
    host.on("desktop_exit_hold", () => {
      throw "the exit files are closed";
    });
    file = encode(factoryText());
    await loaded();
    expect(host.logged()).toEqual(["settings: handing the file down to host: the exit files are closed"]);
  });
});

describe("take", () => {
  const largest = Number.MAX_SAFE_INTEGER;
  // Every value the store takes is written so that the next start reads it back the same; any other
  // is refused where it enters, and the settings keep what they had.
  it.each([
    [0, true],
    [-1280, true],
    [largest, true],
    [-largest, true],
    [largest + 1, false],
    [-largest - 1, false],
    [2 ** 60, false],
    [1e20, false],
    [1e21, false],
    [-1e21, false],
    [1.5e300, false],
    [Infinity, false],
    [-Infinity, false],
    [NaN, false],
    [0.5, false],
  ])("a window position of %d is taken: %s", async (value, taken) => {
    file = encode(factoryText());
    const store = await loaded();
    const outcome = store.take({ window: { x: 40, y: value }, screen: { width: 1280 } });
    expect(outcome.ok).toBe(taken);
    const expected = factory_settings();
    if (taken) Object.assign(expected, { window: { ...expected.window, x: 40, y: value }, screen: { ...expected.screen, width: 1280 } });
    expect(store.settings).toEqual(expected);
    expect(host.logged()).toEqual(taken ? [] : [`settings: window.y cannot be ${say_value(value)}, so it was ignored`]);
    await store.save();
    const reread = new Settings();
    await reread.load(paths);
    expect(reread.settings).toEqual(store.settings);
    expect(host.logged()).toHaveLength(taken ? 0 : 1);
  });

  it("refuses a whole place when one value of it is bad, and logs each bad one", async () => {
    file = encode(factoryText());
    const store = await loaded();
    const outcome = store.take({ window: { x: NaN, y: 20 }, screen: { scale: Infinity, x: 0 } });
    expect(outcome).toEqual({ ok: false, outcome: "window.x cannot be NaN, so it was ignored; screen.scale cannot be Infinity, so it was ignored" });
    expect(store.settings).toEqual(factory_settings());
    expect(host.logged()).toEqual(["settings: window.x cannot be NaN, so it was ignored", "settings: screen.scale cannot be Infinity, so it was ignored"]);
  });
});
