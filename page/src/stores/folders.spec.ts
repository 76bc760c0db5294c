// Download folders: their states, preparing them, and what the engine is told.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FileStat } from "../host/disk";
import { FakeHost } from "../host/fakeHost";
import { examplePaths } from "../host/examplePaths";
import type { Paths } from "../host/paths";
import { folder_state, Settings } from "./settings.svelte";

const paths: Paths = examplePaths();

const missing = "No such file or directory (os error 2)";
const denied = "Permission denied (os error 13)";

// A small disk: what each path is, where making a folder is refused, and what each lock answers.
let disk: Map<string, "folder" | "file" | "link">;
let refused: Set<string>;
let locks: Map<string, string>;
let host: FakeHost;

function stat(kind: "folder" | "file" | "link"): FileStat {
  return { is_file: kind === "file", is_dir: kind === "folder", is_symlink: kind === "link", size: 0, atime: 0, mtime: 0, ctime: 0, device: 1 };
}

beforeEach(() => {
  disk = new Map();
  refused = new Set();
  locks = new Map();
  host = new FakeHost()
    .on("disk_stat", ({ path }) => {
      const kind = disk.get(path);
      if (!kind) throw missing;
      return stat(kind);
    })
    .on("disk_mkdir", ({ path }) => {
      if (refused.has(path)) throw denied;
      disk.set(path, "folder");
      return null;
    })
    .on("disk_hide", () => null)
    .on("lock_take", ({ path }) => locks.get(path) ?? "held")
    .on("engine_send", () => null)
    .install();
});

afterEach(() => host.remove());

const toldEngine = () => host.callsOf("engine_send").map((call) => JSON.parse(call.args.line as string));

function storeWith(folders: string[]): Settings {
  const store = new Settings();
  store.paths = paths;
  store.settings.downloads.folders = folders;
  return store;
}

describe("folder_state", () => {
  it.each<[string, () => void, string]>([
    ["a folder", () => disk.set("/d", "folder"), "held"],
    ["a link to a folder", () => disk.set("/d", "link"), "held"],
    ["a folder whose lock another copy has", () => (disk.set("/d", "folder"), locks.set("/d/.tolvane/tolvane.lock", "busy")), "busy"],
    ["a folder whose lock is in trouble", () => (disk.set("/d", "folder"), locks.set("/d/.tolvane/tolvane.lock", `trouble: ${denied}`)), `trouble: ${denied}`],
    ["nothing at all", () => {}, "missing"],
    ["a file", () => disk.set("/d", "file"), "trouble: this is a file, not a folder"],
    ["a folder where .tolvane cannot be made", () => (disk.set("/d", "folder"), refused.add("/d/.tolvane")), `trouble: could not make .tolvane, ${denied}`],
  ])("of %s", async (_name, arrange, state) => {
    arrange();
    await expect(folder_state("/d")).resolves.toBe(state);
  });

  it("makes and hides .tolvane only when it is missing, and locks inside it", async () => {
    disk.set("/d", "folder");
    await folder_state("/d");
    await folder_state("/d");
    expect(host.callsOf("disk_mkdir").map((call) => call.args.path)).toEqual(["/d/.tolvane"]);
    expect(host.callsOf("disk_hide").map((call) => call.args.path)).toEqual(["/d/.tolvane", "/d/.tolvane"]);
    expect(host.callsOf("lock_take").map((call) => call.args.path)).toEqual(["/d/.tolvane/tolvane.lock", "/d/.tolvane/tolvane.lock"]);
  });

  it("uses backslashes inside a path written with them", async () => {
    disk.set("D:\\torrents", "folder");
    await folder_state("D:\\torrents");
    expect(host.callsOf("lock_take").map((call) => call.args.path)).toEqual(["D:\\torrents\\.tolvane\\tolvane.lock"]);
  });

  it("hides .tolvane, and a failure to hide is trouble too", async () => {
    disk.set("/d", "folder");
    host.on("disk_hide", () => {
      throw "Operation not supported (os error 95)";
    });
    await expect(folder_state("/d")).resolves.toBe("trouble: could not make .tolvane, Operation not supported (os error 95)");
  });
});

describe("lockFolders", () => {
  it("takes every folder's state in order, logs it, and tells the engine the held ones", async () => {
    disk.set("/home/ana/Downloads/tolvane", "folder").set("/srv/file", "file").set("/srv/busy", "folder").set("/opt/tolvane/here", "folder").set("/mnt/d", "folder");
    refused.add("/opt/tolvane/here/.tolvane");
    locks.set("/srv/busy/.tolvane/tolvane.lock", "busy");
    const store = storeWith(["~/Downloads/tolvane", "./here", "/srv/file", "/mnt/gone", "/srv/busy", "/mnt/d"]);
    await expect(store.lockFolders()).resolves.toEqual({ ok: true, value: null });
    expect(host.logged()).toEqual([
      "downloads: ~/Downloads/tolvane \u2192 /home/ana/Downloads/tolvane, held",
      `downloads: ./here \u2192 /opt/tolvane/here, trouble: could not make .tolvane, ${denied}`,
      "downloads: /srv/file \u2192 /srv/file, trouble: this is a file, not a folder",
      "downloads: /mnt/gone \u2192 /mnt/gone, missing",
      "downloads: /srv/busy \u2192 /srv/busy, busy",
      "downloads: /mnt/d \u2192 /mnt/d, held",
    ]);
    expect(store.heldFolders).toEqual(["/home/ana/Downloads/tolvane", "/mnt/d"]);
    expect(store.folderStates["/srv/file"]).toBe("trouble: this is a file, not a folder");
    expect(toldEngine()).toEqual([{ command: "folders", folders: ["/home/ana/Downloads/tolvane", "/mnt/d"] }]);
  });

  it("tells the engine an empty list when there are no folders", async () => {
    const store = storeWith([]);
    await expect(store.lockFolders()).resolves.toEqual({ ok: true, value: null });
    expect(toldEngine()).toEqual([{ command: "folders", folders: [] }]);
  });

  it("ends with the failure's text when a lock cannot be asked for, and tells the engine nothing", async () => {
    disk.set("/a", "folder").set("/b", "folder");
    host.on("lock_take", () => {
      throw "the lock table is gone";
    });
    const store = storeWith(["/a", "/b"]);
    await expect(store.lockFolders()).resolves.toEqual({ ok: false, outcome: "the lock table is gone" });
    expect(host.callsOf("lock_take")).toHaveLength(1);
    expect(toldEngine()).toEqual([]);
  });

  it("answers the host's text when the engine is not running", async () => {
    host.on("engine_send", () => {
      throw "the engine is not running";
    });
    await expect(storeWith([]).lockFolders()).resolves.toEqual({ ok: false, outcome: "the engine is not running" });
  });

  it("resolves nothing before the paths are known", () => {
    const store = new Settings();
    expect(store.resolvedFolders).toEqual([]);
    store.paths = paths;
    expect(store.resolvedFolders).toEqual([{ setting: "~/Downloads/tolvane", path: "/home/ana/Downloads/tolvane" }]);
  });
});

describe("prepareFolder", () => {
  it("makes a missing folder, its .tolvane and its lock, and tells the engine", async () => {
    const store = storeWith(["/mnt/new"]);
    await expect(store.prepareFolder("/mnt/new")).resolves.toEqual({ ok: true, value: "held" });
    expect(host.callsOf("disk_mkdir").map((call) => call.args.path)).toEqual(["/mnt/new", "/mnt/new/.tolvane"]);
    expect(host.logged()).toEqual(["downloads: prepared /mnt/new, held"]);
    expect(store.folderStates).toEqual({ "/mnt/new": "held" });
    expect(toldEngine()).toEqual([{ command: "folders", folders: ["/mnt/new"] }]);
  });

  it("keeps the state of a folder that cannot be made, and leaves it out of what the engine is told", async () => {
    refused.add("/mnt/new");
    const store = storeWith(["/mnt/new"]);
    await expect(store.prepareFolder("/mnt/new")).resolves.toEqual({ ok: true, value: `trouble: could not make the folder, ${denied}` });
    expect(host.logged()).toEqual([`downloads: prepared /mnt/new, trouble: could not make the folder, ${denied}`]);
    expect(toldEngine()).toEqual([{ command: "folders", folders: [] }]);
  });

  it("does not make a folder that is there, busy or a file", async () => {
    disk.set("/srv/busy", "folder").set("/srv/file", "file");
    locks.set("/srv/busy/.tolvane/tolvane.lock", "busy");
    const store = storeWith(["/srv/busy", "/srv/file"]);
    await expect(store.prepareFolder("/srv/busy")).resolves.toEqual({ ok: true, value: "busy" });
    await expect(store.prepareFolder("/srv/file")).resolves.toEqual({ ok: true, value: "trouble: this is a file, not a folder" });
    expect(host.callsOf("disk_mkdir").map((call) => call.args.path)).toEqual(["/srv/busy/.tolvane"]);
  });

  it("answers the host's text when the engine is not running, with the state kept", async () => {
    host.on("engine_send", () => {
      throw "the engine is not running";
    });
    const store = storeWith(["/mnt/new"]);
    await expect(store.prepareFolder("/mnt/new")).resolves.toEqual({ ok: false, outcome: "the engine is not running" });
    expect(store.folderStates["/mnt/new"]).toBe("held");
  });
});
