import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parse_short, tick_to_short } from "$plinth/index";
import { config } from "../config";
import { FakeHost } from "../host/fakeHost";
import type { FileStat } from "../host/disk";
import type { Paths } from "../host/paths";
import type { Platform } from "../platform";
import { factory_settings } from "./settingsFile";
import { Update } from "./update.svelte";
import { randomFrom, randomTo } from "./updateLogic";

const linux: Paths = {
  mode: "installed",
  location: "/opt/tolvane",
  executable: "/opt/tolvane/tolvane",
  installer: "/opt/tolvane",
  home: "/home/ana",
  data: "/home/ana/.local/share/t",
  settings: "/home/ana/.local/share/t/tolvane.toml",
  state: "/home/ana/.local/share/t/state",
};
const mac: Paths = {
  ...linux,
  location: "/Applications",
  executable: "/Applications/tolvane.app/Contents/MacOS/tolvane",
  installer: "/Applications",
  home: "/Users/ana",
  data: "/Users/ana/Library/Application Support/t",
};
const macWork = "/Users/ana/Library/Application Support/t/update";

const hash = "0123456789abcdef".repeat(4);
const published = Date.UTC(2026, 9, 20);
const sidecar = (fields: object) => JSON.stringify({ version: "0.2.0", tick: published, size: 30_000_000, sha256: hash, ...fields });
const missing = "No such file or directory (os error 2)";
const stat = (fields: Partial<FileStat>): FileStat => ({ is_file: false, is_dir: true, is_symlink: false, size: 0, atime: 0, mtime: 0, ctime: 0, device: 1, ...fields });

let host: FakeHost;
let clock: number;
let store: { settings: ReturnType<typeof factory_settings>; save: ReturnType<typeof vi.fn<() => Promise<void>>> };
// What net_get answers for the sidecar: its text, or the error the host gives.
let answer: string | { error: string };

beforeEach(() => {
  clock = Date.UTC(2026, 9, 22, 18, 30);
  answer = sidecar({});
  store = { settings: factory_settings(), save: vi.fn(async () => {}) };
  host = new FakeHost()
    .on("plugin:app|version", () => "0.1.0")
    .on("disk_stat", () => {
      throw missing;
    })
    .on("net_get", ({ save }) => {
      if (save) return hash;
      if (typeof answer !== "string") throw answer.error;
      return answer;
    })
    .install();
});

afterEach(() => {
  host.remove();
  vi.useRealTimers();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const made = (platform: Platform = "Linux") => new Update({ platform, settings: store, now: () => clock, random: () => 0.5 });

describe("start", () => {
  it("leaves a copy that is not the installed one alone: no section, no check, ever", async () => {
    vi.useFakeTimers();
    const update = made();
    await update.start({ ...linux, mode: "portable", location: "/home/ana/tolvane", executable: "/home/ana/tolvane/tolvane" });
    await vi.advanceTimersByTimeAsync(3 * 3_600_000);
    expect(update.shown).toBe(false);
    expect(host.calls).toEqual([]);
  });

  it("on Linux shows the section and checks at once, but says why it cannot replace itself", async () => {
    const update = made();
    await update.start(linux);
    await settle();
    expect(update.shown).toBe(true);
    expect(update.installable).toBe(false);
    expect(update.running).toBe("0.1.0");
    expect(update.found).toEqual({ version: "0.2.0", tick: published, size: 30_000_000, sha256: hash });
    expect(update.newer).toBe(true);
    expect(host.logged()).toEqual([
      "update: this copy checks but can't replace itself, no update in place on Linux",
      `update: 0.2.0 from 2026-Oct-20 is the newest, next check ${store.settings.update.next}`,
    ]);
  });

  it("removes the work folder that a replace or a broken download left", async () => {
    host.on("disk_stat", () => stat({})).on("disk_rmtree", () => null);
    store.settings.update.automatic = false;
    await made().start(linux);
    expect(host.callsOf("disk_rmtree").map((call) => call.args.path)).toEqual(["/home/ana/.local/share/t/update"]);
    expect(host.logged()[0]).toBe("update: removed /home/ana/.local/share/t/update");
  });

  it("looks every hour whether a check is due, and checks once it is", async () => {
    vi.useFakeTimers();
    store.settings.update.next = tick_to_short(clock + 90 * 60_000);
    await made().start(linux);
    expect(host.callsOf("net_get")).toHaveLength(0);
    clock += 3_600_000;
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(host.callsOf("net_get")).toHaveLength(0);
    clock += 3_600_000;
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(host.callsOf("net_get")).toHaveLength(1);
  });
});

describe("check", () => {
  it("reads the sidecar within its limits, and puts the next check one to two days ahead", async () => {
    const update = made();
    await update.check();
    expect(host.callsOf("net_get")[0].args).toEqual({ url: config.update.sidecar, limit: 12288, seconds: 10, save: null });
    expect(store.settings.update.last).toBe(tick_to_short(clock));
    const next = parse_short(store.settings.update.next) as number;
    expect(next - clock).toBeGreaterThanOrEqual(randomFrom);
    expect(next - clock).toBeLessThanOrEqual(randomTo);
    expect(store.save).toHaveBeenCalledOnce();
  });

  const notJson = (() => {
    try {
      JSON.parse("<html>");
    } catch (error) {
      return (error as Error).message;
    }
  })();

  // Each a sidecar the site might serve, and the failure it gives.
  it.each([
    ["not JSON", "<html>", notJson],
    ["JSON null", "null", "the sidecar has no version"],
    ["two-part version", sidecar({ version: "0.2" }), "the sidecar has no version"],
    ["suffixed version", sidecar({ version: "0.2.0-beta" }), "the sidecar has no version"],
    ["version as a number", sidecar({ version: 2 }), "the sidecar has no version"],
    ["version with a sign", sidecar({ version: "0.+2.0" }), "the sidecar has no version"],
    ["no tick", sidecar({ tick: undefined }), "the sidecar has no tick"],
    ["tick past the year 9999", sidecar({ tick: 253402300800000 }), "the sidecar has no tick"],
    ["size 0", sidecar({ size: 0 }), "the sidecar has no size, or one past updateLimit"],
    ["size past 50 MB", sidecar({ size: 52428801 }), "the sidecar has no size, or one past updateLimit"],
    ["fractional size", sidecar({ size: 1.5 }), "the sidecar has no size, or one past updateLimit"],
    ["upper-case hash", sidecar({ sha256: hash.toUpperCase() }), "the sidecar has no hash"],
    ["short hash", sidecar({ sha256: hash.slice(1) }), "the sidecar has no hash"],
    ["version wrong and hash wrong: the first check speaks", sidecar({ version: "1", sha256: "" }), "the sidecar has no version"],
    ["over 12 KB", { error: "the answer ran past 12288 bytes" }, "the answer ran past 12288 bytes"],
    ["slow past 10 s", { error: "timeout: reading the body" }, "timeout: reading the body"],
    ["plain HTTP on the https port", { error: "SSL connect error" }, "SSL connect error"],
  ])("%s: fails, forgets what was found and keeps the schedule", async (_, served, failure) => {
    const update = made();
    await update.check();
    expect(update.found).not.toBeNull();
    const schedule = { ...store.settings.update };
    answer = served;
    clock += 3_600_000;
    await update.check();
    expect(update.found).toBeNull();
    expect(update.checking).toBe(false);
    expect(host.logged().at(-1)).toBe(`update: could not check, ${failure}`);
    expect(store.settings.update).toEqual(schedule);
    expect(store.save).toHaveBeenCalledOnce();
    expect(host.callsOf("net_get").every((call) => call.args.save === null)).toBe(true);
  });

  it("accepts the limits themselves: size 1 and exactly 50 MB", async () => {
    const update = made();
    for (const size of [1, 52428800]) {
      answer = sidecar({ size });
      await update.check();
      expect(update.found?.size).toBe(size);
    }
  });

  it("does nothing when automatic checks are off, or the next check is still ahead", async () => {
    const update = made();
    store.settings.update.automatic = false;
    await update.tick();
    store.settings.update.automatic = true;
    store.settings.update.next = tick_to_short(clock + 60_000);
    await update.tick();
    expect(host.callsOf("net_get")).toHaveLength(0);
    store.settings.update.next = "not a tick";
    await update.tick();
    expect(host.callsOf("net_get")).toHaveLength(1);
  });
});

describe("on macOS", () => {
  // An installable Mac copy that has found 0.2.0.
  async function ready(): Promise<Update> {
    host
      .on("disk_access", () => ({ read: true, write: true, execute: true }))
      .on("disk_stat", ({ path }) => {
        if (path === macWork) throw missing;
        return stat({});
      })
      .on("disk_space", () => 5 * 1024 ** 3)
      .on("disk_rmtree", () => null)
      .on("disk_mkdir", () => null)
      .on("process_run", () => 0)
      .on("process_start", () => null)
      .on("lifecycle_exit", () => null);
    store.settings.update.automatic = false;
    const update = made("macOS");
    await update.start(mac);
    await update.check();
    expect(update.installable).toBe(true);
    return update;
  }

  it("downloads, checks, unpacks and starts the new copy to replace this one, then quits", async () => {
    store.settings.log.record = true;
    const update = await ready();
    host.on("disk_stat", () => stat({}));
    await update.install();
    const started = host.callsOf("process_start")[0].args;
    expect(started).toEqual({
      program: `${macWork}/tolvane.app/Contents/MacOS/tolvane`,
      args: ["--replace", "/Applications/tolvane.app", "--log", "/Users/ana/tolvane-logs"],
    });
    expect(host.callsOf("net_get").at(-1)!.args).toEqual({ url: config.update.download, limit: 52428800, seconds: 600, save: `${macWork}/tolvane_amd64.deb` });
    expect(host.callsOf("process_run")[0].args).toEqual({ program: "/usr/bin/ditto", args: ["-x", "-k", `${macWork}/tolvane_amd64.deb`, macWork] });
    expect(host.callsOf("lifecycle_exit")).toHaveLength(1);
    expect(update.installing).toBe(true);
    expect(host.logged().slice(-2)).toEqual([
      `update: downloading ${config.update.download} to ${macWork}/tolvane_amd64.deb`,
      `update: starting ${macWork}/tolvane.app/Contents/MacOS/tolvane --replace /Applications/tolvane.app --log /Users/ana/tolvane-logs, and quitting`,
    ]);
  });

  it("with logging off hands the new copy only what to replace", async () => {
    store.settings.log.record = false;
    const update = await ready();
    host.on("disk_stat", () => stat({}));
    await update.install();
    expect(host.callsOf("process_start")[0].args.args).toEqual(["--replace", "/Applications/tolvane.app"]);
  });

  it.each([
    ["under 1 GB free", () => host.on("disk_space", () => 1024 ** 3 - 1), "1023 MB free, under updateSpace", 0],
    ["a download with another hash", () => host.on("net_get", ({ save }) => (save ? "f".repeat(64) : sidecar({}))), "the download is not the file the sidecar describes", 1],
    ["an archive that unpacks to something else", () => host.on("disk_stat", () => stat({ is_dir: false })), "the update didn't unpack to tolvane.app", 1],
    ["ditto failing", () => host.on("process_run", () => 1), "ditto exited 1", 1],
  ])("%s: fails, removes the work folder, and starts nothing", async (_, arrange, failure, downloads) => {
    const update = await ready();
    arrange();
    await update.install();
    expect(host.logged().at(-1)).toBe(`update: could not install 0.2.0, ${failure}`);
    expect(host.callsOf("net_get").filter((call) => call.args.save)).toHaveLength(downloads);
    expect(host.callsOf("process_start")).toHaveLength(0);
    const last = host.calls.filter((call) => call.command !== "log_line").at(-1)!;
    expect(last).toEqual({ command: "disk_rmtree", args: { path: macWork } });
    expect(update.installing).toBe(false);
  });

  it("does not install what the sidecar no longer calls newer", async () => {
    const update = await ready();
    answer = sidecar({ version: "0.1.0" });
    await update.install();
    expect(host.logged().at(-1)).toBe("update: did not install, 0.1.0 is no newer than 0.1.0");
    expect(host.callsOf("disk_space")).toHaveLength(0);
    expect(update.newer).toBe(false);
  });

  it("is not installable when the data folder is on another volume than the bundle", async () => {
    host.on("disk_access", () => ({ read: true, write: true, execute: true })).on("disk_stat", ({ path }) => {
      if (path === macWork) throw missing;
      return stat({ device: path === mac.data ? 2 : 1 });
    });
    store.settings.update.automatic = false;
    const update = made("macOS");
    await update.start(mac);
    expect(update.installable).toBe(false);
    expect(host.logged()).toEqual([`update: this copy checks but can't replace itself, ${mac.data} and /Applications/tolvane.app are on different volumes`]);
  });
});

it("on Linux never installs, even with a newer version found", async () => {
  const update = made();
  await update.start(linux);
  await settle();
  expect(update.newer).toBe(true);
  await update.install();
  expect(host.callsOf("net_get")).toHaveLength(1);
  expect(update.installing).toBe(false);
});
