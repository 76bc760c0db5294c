import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { examplePaths } from "./examplePaths";
import { FakeHost } from "./fakeHost";
import { documents_folder, downloads_folder, install_state, is_installed, is_portable, resolve_path, type Paths } from "./paths";

const pathsWith = examplePaths;

describe("install state", () => {
  it.each([
    ["running from the installer's folder", pathsWith({}), "installed"],
    ["the installer's folder in other case", pathsWith({ location: "/OPT/Tolvane" }), "installed"],
    ["running from elsewhere", pathsWith({ location: "/home/ana/bin" }), "not installed"],
    ["no location and no installer", pathsWith({ location: "", installer: "" }), "not installed"],
    ["portable on a drive", pathsWith({ mode: "portable", location: "/media/ana/stick" }), "portable"],
    // Portable mode cannot make a copy in the installer's folder anything but installed.
    ["portable in the installer's folder", pathsWith({ mode: "portable" }), "installed"],
    ["a mode that only looks portable", pathsWith({ mode: "Portable" as Paths["mode"], location: "/x" }), "not installed"],
  ])("%s is %s", (_name, paths, state) => {
    expect(install_state(paths)).toBe(state);
    expect(is_installed(paths)).toBe(state === "installed");
  });

  it("is not installed and not portable without a record", () => {
    expect(is_installed(null)).toBe(false);
    expect(is_portable(undefined)).toBe(false);
    expect(install_state(null)).toBe("not installed");
  });
});

describe("resolve_path", () => {
  const location = "/opt/tolvane";
  const home = "/home/ana";
  it.each([
    ["~", location, home, "/home/ana"],
    ["~/Downloads", location, home, "/home/ana/Downloads"],
    ["~/Downloads/tolvane/", location, home, "/home/ana/Downloads/tolvane"],
    ["Downloads", location, home, "/opt/tolvane/Downloads"],
    ["", location, home, "/opt/tolvane"],
    ["a//b/", location, home, "/opt/tolvane/a/b"],
    [".", location, home, "/opt/tolvane"],
    ["./downloads", location, home, "/opt/tolvane/downloads"],
    ["~/x", location, "", ""],
    ["x", "", home, ""],
    ["/Volumes/Disk", location, home, "/Volumes/Disk"],
    ["/mnt//d/", location, home, "/mnt//d/"],
    ["D:/torrents", location, home, "D:/torrents"],
    // Backslashes are read as separators, and ~ and . need a separator after them to mean anything.
    ["~\\Downloads\\tolvane", location, home, "/home/ana/Downloads/tolvane"],
    ["~ana/x", location, home, "/opt/tolvane/~ana/x"],
    [".hidden", location, home, "/opt/tolvane/.hidden"],
    // A location written with backslashes makes backslashes the separator of the answer.
    ["downloads", "C:\\Tools\\tolvane", "C:\\Users\\ana", "C:\\Tools\\tolvane\\downloads"],
    ["~/Downloads", "C:\\Tools\\tolvane", "C:\\Users\\ana", "C:\\Users\\ana\\Downloads"],
    ["D:/torrents/new", "C:\\Tools\\tolvane", "C:\\Users\\ana", "D:\\torrents\\new"],
  ])("%j in %j with home %j is %j", (text, where, homeFolder, expected) => {
    expect(resolve_path(text, where, homeFolder)).toBe(expected);
  });
});

describe("the user's folders", () => {
  let host: FakeHost;
  beforeEach(() => {
    host = new FakeHost().install();
  });
  afterEach(() => host.remove());

  it("come from the shell's path service", async () => {
    host.on("plugin:path|downloads", () => "/home/ana/Downloads").on("plugin:path|documents", () => "/home/ana/Documents");
    await expect(downloads_folder()).resolves.toBe("/home/ana/Downloads");
    await expect(documents_folder()).resolves.toBe("/home/ana/Documents");
  });

  it("are empty when the shell reports an error", async () => {
    host.on("plugin:path|downloads", () => {
      throw "no such folder";
    });
    await expect(downloads_folder()).resolves.toBe("");
    await expect(documents_folder()).resolves.toBe("");
  });
});
