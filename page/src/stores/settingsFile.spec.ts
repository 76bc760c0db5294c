import { parse, TomlDate } from "smol-toml";
import { describe, expect, it } from "vitest";
import { config } from "../config";
import type { Platform } from "../platform";
import { factory_settings, read_settings, say_value, write_settings, type SettingValues } from "./settingsFile";

// The web site's host name, which the update comment names.
const website = config.domain;

// The whole file a first run writes, line by line, as the file's layout lays it out.
const factoryLines = [
  "# tolvane.toml \u2014 tolvane reads this file when it starts and writes it when a setting changes, and again as it closes",
  "# edit this file only while tolvane isn't running: while it runs, including hidden in the tray, it writes the file once more as it closes, over any change made here",
  "# with tolvane not running, edit the values freely; the comments and the layout are regenerated every time, so notes of your own here will not survive",
  "",
  "[downloads]",
  "# where torrents go, and where tolvane looks for the ones it already has; each folder keeps its own .tolvane subfolder with the session data of the torrents in it. ~ is your home folder, ./ is the folder tolvane itself is in, so a portable copy can say ./downloads and follow its own drive, and an absolute path like D:/torrents means exactly that place. Written with forward slashes on every platform",
  "folders = [\"~/Downloads/tolvane\"] # factory [\"~/Downloads/tolvane\"]",
  "",
  "[associations]",
  "# whether tolvane opens torrent files and links, .torrent and .tolvane files and magnet: and tolvane: links: \"yes\", \"no\", or \"ask\". Unless this is \"no\", a bar at the top of the window asks whenever the system opens any of them with another app, and answering yes there claims them; tolvane never claims them on its own. The system keeps the final say, so on Windows yes may open its settings for you to confirm there. Whatever the answer, tolvane stays in the system's Open with menu for all four",
  "default = \"ask\" # factory \"ask\"",
  "",
  "[login]",
  "# whether tolvane runs at startup, starting hidden as you log in, with only its icon near the clock: true or false, on a Mac or Windows. Choosing on the settings page also sets it in the system's own settings, Login Items & Extensions on a Mac and Startup Apps on Windows; and when the two differ, as when it's changed there or here in the file, the settings page offers a link to confirm it there",
  "start = false # factory false",
  "",
  "[log]",
  "# whether tolvane keeps a log, for answering a question about what it did: true writes a file for each time tolvane runs into tolvane-logs in your home folder, as things happen. A log names files and links you open, so it's off unless you turn it on",
  "record = false # factory false",
  "",
  "[update]",
  `# whether tolvane asks ${website} on its own which version is newest: true or false, on a Mac or Windows, and never in a portable copy. With false, it asks only when you press Check for Update. Below are when it last heard back and when it will next ask, in UTC, like 2026oct22.1830, which you can cut short to a month or a year, like 2026dec or 2027; blank next means at the next start`,
  "automatic = true # factory true",
  "last      = \"\"   # factory \"\"",
  "next      = \"\"   # factory \"\"",
  "",
  "[appearance]",
  "# light or dark: \"light\" or \"dark\" keeps tolvane that way whatever the system is set to; \"system\" matches the system's own light or dark setting, and changes when it does",
  "mode = \"system\" # factory \"system\"",
  "# the typeface: \"system\" is the one the system sets its own menus and windows in, Segoe UI on Windows and San Francisco on a Mac; \"inter\" is Inter, with IBM Plex Mono for fixed-width text, both carried by tolvane; \"verdana\" is Verdana, which drawn today looks the way Tahoma did in Windows programs around 2000, with the same Plex Mono for fixed-width text, and is offered on Windows and the Mac",
  "font = \"system\" # factory \"system\"",
  "",
  "[window]",
  "# where the window was when tolvane last closed it, so it opens there again: the position of its top left corner, then its inner size, in css pixels, which on a Mac are points and on Windows are the screen's pixels divided by its scale. tolvane puts it back only on the screen recorded under [screen], still exactly as it was; otherwise it picks a fresh size and place. A portable copy records none of this, and opens somewhere fresh every time. Zeros mean nothing has been recorded yet",
  "x         = 0     # factory 0",
  "y         = 0     # factory 0",
  "width     = 0     # factory 0",
  "height    = 0     # factory 0",
  "# whether the window was maximized, or zoomed on a Mac, so it opens that way again; the four numbers above are the size and place it goes to when restored",
  "maximized = false # factory false",
  "",
  "[screen]",
  "# the screen the window was on when its place was recorded: its position among your screens and its size, in css pixels, then its scale as a percent, 100 for a plain screen, 200 for a Retina display, 125 for Windows set to 125%. tolvane puts the window back only if a screen matches all five exactly, so a new resolution, scale, or rotation, or the screen unplugged or moved among the others, means a fresh place",
  "x      = 0 # factory 0",
  "y      = 0 # factory 0",
  "width  = 0 # factory 0",
  "height = 0 # factory 0",
  "scale  = 0 # factory 0",
];

describe("write_settings", () => {
  it("writes the factory file byte for byte", () => {
    const text = write_settings(factory_settings());
    expect(text.split("\n")).toEqual([...factoryLines, ""]);
    expect(text).toBe(factoryLines.join("\n") + "\n");
    expect(text).not.toContain("\r");
  });

  it("pads the value column to the section's longest value, counted in UTF-16 code units", () => {
    const settings = factory_settings();
    settings.update.last = "2026oct22.1830";
    settings.update.next = "2026oct24.0907";
    expect(updateLines(settings)).toEqual([
      'automatic = true             # factory true',
      'last      = "2026oct22.1830" # factory ""',
      'next      = "2026oct24.0907" # factory ""',
    ]);
    // Three characters outside the BMP are six code units, so the quoted value is eight wide.
    settings.update.last = "\u{1F600}\u{1F600}\u{1F600}";
    settings.update.next = "";
    expect(updateLines(settings)).toEqual([
      "automatic = true     # factory true",
      `last      = "\u{1F600}\u{1F600}\u{1F600}" # factory ""`,
      'next      = ""       # factory ""',
    ]);
  });

  it("writes a file that reads back as the same settings", () => {
    const settings = factory_settings();
    settings.downloads.folders = ["~/Téléchargements/tolvane", 'D:/with "quotes"/and\\backslash', "~/\u{1F600}"];
    settings.associations.default = "no";
    settings.update.last = "2026oct22.1830";
    settings.window = { x: -1280, y: 40, width: 900, height: 450, maximized: true };
    settings.appearance.mode = "dark";
    const read = read_settings(write_settings(settings), "Linux");
    expect(read).toEqual({ settings, problems: [], parsed: true });
  });
});

function updateLines(settings: SettingValues): string[] {
  return write_settings(settings)
    .split("\n")
    .filter((line) => /^(automatic|last|next) /.test(line));
}

describe("say_value", () => {
  it.each([
    [true, "true"],
    [false, "false"],
    [0, "0"],
    [-1280, "-1280"],
    [1.5, "1.5"],
    [0.1 + 0.2, "0.30000000000000004"],
    [[], "[]"],
    [["~/Downloads/tolvane", "./d"], '["~/Downloads/tolvane", "./d"]'],
    [[1, [true, "x"]], '[1, [true, "x"]]'],
    ["", '""'],
    ['say "hi" \\ bye', '"say \\"hi\\" \\\\ bye"'],
    ["a\nb\tc\rd\be\ff", '"a\\nb\\tc\\rd\\be\\ff"'],
    ["\u0000\u0001\u001f", '"\\u0000\\u0001\\u001f"'],
    ["del\u007f", '"del\\u007f"'],
    ["é \u2192 \u{1F600}", '"é \u2192 \u{1F600}"'],
    [new TomlDate("2026-10-22"), '"2026-10-22"'],
    [new TomlDate("2026-10-22T18:30:00Z"), '"2026-10-22T18:30:00.000Z"'],
    [Object.assign(Object.create(null), { a: 1 }), '"{\\"a\\":1}"'],
  ])("writes %j as %s", (value, said) => {
    expect(say_value(value)).toBe(said);
  });

  it("writes strings that TOML reads back as the same text", () => {
    for (const text of ["\u0000\u0001\u001f\u007f", 'q"b\\s', "tab\tnew\nline", "\u00e9\u{1F600}", "\\u0041"]) {
      expect(parse(`x = ${say_value(text)}`).x).toBe(text);
    }
  });
});

describe("read_settings", () => {
  it.each<[string, string, string[]]>([
    ["an empty file", "", []],
    ["a boolean as text", '[login]\nstart = "yes"', ['login.start has to be boolean, so "yes" was ignored']],
    ["a value outside its choices", '[appearance]\nmode = "blue"', ['appearance.mode cannot be "blue", so it was ignored']],
    ["a choice in other case", '[associations]\ndefault = "Yes"', ['associations.default cannot be "Yes", so it was ignored']],
    ["folders as text", '[downloads]\nfolders = "~/x"', ['downloads.folders has to be a list, so "~/x" was ignored']],
    ["an empty folder among others", '[downloads]\nfolders = ["~/a", ""]', ['downloads.folders cannot be ["~/a", ""], so it was ignored']],
    ["a folder of spaces", '[downloads]\nfolders = ["  "]', ['downloads.folders cannot be ["  "], so it was ignored']],
    ["a folder that is a number", '[downloads]\nfolders = ["~/a", 1]', ['downloads.folders cannot be ["~/a", 1], so it was ignored']],
    ["a folder with a tab", '[downloads]\nfolders = ["a\\tb"]', ['downloads.folders cannot be ["a\\tb"], so it was ignored']],
    ["a folder with DEL", '[downloads]\nfolders = ["a\\u007fb"]', ['downloads.folders cannot be ["a\\u007fb"], so it was ignored']],
    ["a month written in capitals", '[update]\nlast = "2026Oct22"', ['update.last cannot be "2026Oct22", so it was ignored']],
    ["a date for a tick", "[update]\nlast = 2026-10-22", ['update.last has to be string, so "2026-10-22" was ignored']],
    ["a date and time for a tick", "[update]\nnext = 2026-10-22T18:30:00Z", ['update.next has to be string, so "2026-10-22T18:30:00.000Z" was ignored']],
    ["a fraction for a position", "[window]\nx = 1.5", ["window.x cannot be 1.5, so it was ignored"]],
    ["an infinite size", "[window]\nwidth = inf", ["window.width cannot be Infinity, so it was ignored"]],
    // Whole, but written back as 1e+21, a float; and a bigger whole number the reader refuses outright.
    ["a whole number written as a float past 2^53", "[window]\nx = 1e21\ny = 9.007199254740992e15", ["window.x cannot be 1e+21, so it was ignored", "window.y cannot be 9007199254740992, so it was ignored"]],
    ["the largest whole number that reads back exactly", "[screen]\nx = 9007199254740991\ny = -9007199254740991", []],
    ["a number as text", '[screen]\nscale = "200"', ['screen.scale has to be number, so "200" was ignored']],
    ["a list for a number", "[screen]\nx = [1]", ["screen.x has to be number, so [1] was ignored"]],
    ["an inline table for a boolean", "[log]\nrecord = { on = true }", ['log.record has to be boolean, so "{\\"on\\":true}" was ignored']],
    ["a top-level value", 'colour = "blue"', ["colour is not one of tolvane's settings"]],
    ["a top-level list", "downloads = []", ["downloads is not one of tolvane's settings"]],
    ["an array of tables", "[[login]]\nstart = true", ["login is not one of tolvane's settings"]],
    ["an unknown key", "[login]\nstart = true\nhidden = true", ["login.hidden is not one of tolvane's settings"]],
    ["an unknown section with keys", "[extra]\nk = 1\n[more]\nj = 2", ["extra.k is not one of tolvane's settings", "more.j is not one of tolvane's settings"]],
    ["an unknown empty section", "[extra]", []],
    [
      "unknown names in the file's order, integer-like ones too",
      '10 = 1\n"2" = 2\nb = 3\n[extra]\n[login]\nstart = true\n10 = 1\n2 = 2\nb = 3\na = 4\n[7]\nk = 1\n[a]\n"3" = 1\n1 = 2',
      ["10 is not one of tolvane's settings", "2 is not one of tolvane's settings", "b is not one of tolvane's settings", "login.10 is not one of tolvane's settings", "login.2 is not one of tolvane's settings", "login.b is not one of tolvane's settings", "login.a is not one of tolvane's settings", "7.k is not one of tolvane's settings", "a.3 is not one of tolvane's settings", "a.1 is not one of tolvane's settings"],
    ],
    [
      "unknown keys made by dotted keys, sub-tables and inline tables, where each first appears",
      'z = { 0 = 1 }\n0 = { 12 = 1, 11 = 2 }\n[log]\nrecord = true\n9.x = 1\nb = 2\n[log.8]\n[screen]\n4 = { 6 = 1, 5 = 2 }\n3 = 1\n[window.2]\n[[1]]\nq = 1',
      ["z.0 is not one of tolvane's settings", "0.12 is not one of tolvane's settings", "0.11 is not one of tolvane's settings", "log.9 is not one of tolvane's settings", "log.b is not one of tolvane's settings", "log.8 is not one of tolvane's settings", "screen.4 is not one of tolvane's settings", "screen.3 is not one of tolvane's settings", "window.2 is not one of tolvane's settings", "1 is not one of tolvane's settings"],
    ],
    [
      "problems of values before unknown names, each in order",
      'zebra = 1\n[window]\ny = "2"\nx = "1"\nz = 3\n[appearance]\nmode = "x"',
      ['appearance.mode cannot be "x", so it was ignored', 'window.x has to be number, so "1" was ignored', 'window.y has to be number, so "2" was ignored', "zebra is not one of tolvane's settings", "window.z is not one of tolvane's settings"],
    ],
  ])("%s", (_name, text, problems) => {
    const read = read_settings(text, "Linux");
    expect(read.problems).toEqual(problems);
    expect(read.parsed).toBe(true);
  });

  it.each([
    ["a line that is not TOML", "[login\nstart = true", "could not read the file, Invalid TOML document: "],
    ["a key given twice", "[login]\nstart = true\nstart = false", "could not read the file, Invalid TOML document: "],
    ["an integer beyond 64 bits", "[window]\nx = 99999999999999999999", "could not read the file, Invalid TOML document: "],
    ["a lone surrogate escape", '[update]\nlast = "\\ud800"', "could not read the file, "],
  ])("answers factory settings and one problem for %s", (_name, text, start) => {
    const read = read_settings(text, "Linux");
    expect(read.parsed).toBe(false);
    expect(read.settings).toEqual(factory_settings());
    expect(read.problems).toHaveLength(1);
    expect(read.problems[0].startsWith(start)).toBe(true);
    // The reader's own message whole, its quotation of the file included, less trailing line feeds.
    let message = "";
    try {
      parse(text);
    } catch (error) {
      message = (error as Error).message;
    }
    expect(read.problems[0]).toBe(`could not read the file, ${message.trimEnd()}`);
  });

  it("takes good values beside bad ones, and copies lists", () => {
    const text = [
      "[downloads]",
      'folders = ["~/Downloads/tolvane", "/mnt/big"]',
      "[login]",
      'start = "yes"',
      "[update]",
      'last = "2026oct22.1830"',
      'next = "2027"',
      "[window]",
      "x = -8",
      "width = 2.0",
      "maximized = true",
      "[appearance]",
      'mode = "dark"',
    ].join("\n");
    const read = read_settings(text, "Linux");
    const expected = factory_settings();
    expected.downloads.folders = ["~/Downloads/tolvane", "/mnt/big"];
    expected.update.last = "2026oct22.1830";
    expected.update.next = "2027";
    expected.window.x = -8;
    expected.window.width = 2;
    expected.window.maximized = true;
    expected.appearance.mode = "dark";
    expect(read.settings).toEqual(expected);
    expect(read.problems).toEqual(['login.start has to be boolean, so "yes" was ignored']);
    const again = read_settings(text, "Linux");
    expect(again.settings.downloads.folders).not.toBe(read.settings.downloads.folders);
    expect(factory_settings().downloads.folders).not.toBe(factory_settings().downloads.folders);
  });

  it.each<[Platform, string, string[]]>([
    ["Linux", "inter", []],
    ["Linux", "verdana", ['appearance.font cannot be "verdana", so it was ignored']],
    ["Windows", "verdana", []],
    ["macOS", "verdana", []],
    ["macOS", "Verdana", ['appearance.font cannot be "Verdana", so it was ignored']],
  ])("on %s takes the typeface %s as the system offers it", (platform, font, problems) => {
    const read = read_settings(`[appearance]\nfont = "${font}"`, platform);
    expect(read.problems).toEqual(problems);
    expect(read.settings.appearance.font).toBe(problems.length === 0 ? font : "system");
  });
});
