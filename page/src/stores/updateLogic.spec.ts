import { describe, expect, it } from "vitest";
import type { Paths } from "../host/paths";
import { is_newer, next_check, randomFrom, randomTo, update_places } from "./updateLogic";

describe("is_newer", () => {
  it.each([
    ["1.2.10", "1.2.9", true],
    ["1.2.9", "1.2.10", false],
    ["0.1.0", "0.1.0", false],
    ["2.0.0", "1.99.99", true],
    ["1.10.0", "1.9.9", true],
    ["0.1.1", "0.2.0", false],
  ])("%s newer than %s: %s", (a, b, newer) => {
    expect(is_newer(a, b)).toBe(newer);
  });
});

describe("next_check", () => {
  it("lies from one to two days after now, in whole milliseconds", () => {
    expect(next_check(1000, 0)).toBe(1000 + randomFrom);
    expect(next_check(1000, 0.9999999999)).toBe(1000 + randomTo);
    expect(Number.isInteger(next_check(0, 0.123456789))).toBe(true);
  });
});

describe("update_places", () => {
  const base: Paths = { mode: "installed", location: "", executable: "", installer: "", home: "", data: "", settings: "", state: "" };

  it("on macOS works inside the bundle, so the new copy's executable sits where this one does", () => {
    const paths = { ...base, executable: "/Applications/tolvane.app/Contents/MacOS/tolvane", data: "/Users/ana/Library/Application Support/t" };
    expect(update_places(paths, "macOS", "tolvane.app.zip")).toEqual({
      separator: "/",
      bundle: "/Applications/tolvane.app",
      name: "tolvane.app",
      work: "/Users/ana/Library/Application Support/t/update",
      download: "/Users/ana/Library/Application Support/t/update/tolvane.app.zip",
      fresh: "/Users/ana/Library/Application Support/t/update/tolvane.app",
      executable: "/Users/ana/Library/Application Support/t/update/tolvane.app/Contents/MacOS/tolvane",
    });
  });

  it("elsewhere takes the executable itself, with the data folder's separator", () => {
    const linux = update_places({ ...base, executable: "/opt/tolvane/tolvane", data: "/home/ana/.local/share/t" }, "Linux", "tolvane_amd64.deb");
    expect(linux).toMatchObject({ bundle: "/opt/tolvane/tolvane", name: "tolvane", download: "/home/ana/.local/share/t/update/tolvane_amd64.deb" });
    expect(linux.executable).toBe("/home/ana/.local/share/t/update/tolvane");
    const windows = update_places({ ...base, executable: "C:\\Program Files\\tolvane\\tolvane.exe", data: "C:\\Users\\ana\\AppData\\Local\\t" }, "Windows", "tolvane.exe");
    expect(windows).toMatchObject({ separator: "\\", name: "tolvane.exe", work: "C:\\Users\\ana\\AppData\\Local\\t\\update" });
  });
});
