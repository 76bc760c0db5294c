import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeHost } from "../host/fakeHost";
import type { EngineEvent } from "./incoming.svelte";
import { Transfers } from "./transfers.svelte";

const v1 = "c9e15763f722f23e98a29decdfae341b98d53056";
const link = `magnet:?xt=urn:btih:${v1}&dn=Linux`;

// The engine as the store sees it: what it was sent, events handed to the store's listener, and a
// clock the test moves by hand.
class FakeEngine {
  sent: Record<string, unknown>[] = [];
  refuse = false;
  #listener: ((event: EngineEvent) => void) | null = null;
  #ticks: (() => void)[] = [];

  listen(listener: (event: EngineEvent) => void): void {
    this.#listener = listener;
  }
  send(command: object): Promise<unknown> {
    if (this.refuse) return Promise.reject("the engine is not running");
    this.sent.push(command as Record<string, unknown>);
    return Promise.resolve(null);
  }
  every(_milliseconds: number, tick: () => void): void {
    this.#ticks.push(tick);
  }
  tick(): void {
    for (const tick of this.#ticks) tick();
  }
  emit(event: EngineEvent): void {
    this.#listener?.(event);
  }
  commands(): unknown[] {
    return this.sent.map((command) => command.command);
  }
  take(): Record<string, unknown>[] {
    const sent = this.sent;
    this.sent = [];
    return sent;
  }
}

let engine: FakeEngine;
let held: string[];
let store: Transfers;
let host: FakeHost;

beforeEach(() => {
  engine = new FakeEngine();
  held = ["/home/ana/Downloads/tolvane", "/mnt/big"];
  store = new Transfers();
  store.start({ engine, held: () => held, every: (ms, tick) => engine.every(ms, tick) });
  host = new FakeHost().install();
});

afterEach(() => host.remove());

const report = (fields: Record<string, unknown>): EngineEvent => ({
  event: "transfer",
  id: v1,
  folder: held[0],
  name: "Linux",
  state: "downloading",
  paused: false,
  size: 1000,
  done: 10,
  down_rate: 0,
  up_rate: 0,
  received: 0,
  sent: 0,
  received_ever: 0,
  sent_ever: 0,
  peers: 0,
  seeds: 0,
  error: "",
  file: "",
  ...fields,
});

describe("polling the engine", () => {
  it("asks for every torrent once the engine has folders, then each second for what changed", () => {
    engine.tick();
    expect(engine.take()).toEqual([]);
    engine.emit({ event: "folders", folders: held });
    expect(engine.take()).toEqual([{ command: "transfer_poll", all: true }]);
    engine.tick();
    engine.tick();
    expect(engine.take()).toEqual([{ command: "transfer_poll" }, { command: "transfer_poll" }]);
    engine.emit({ event: "folders", folders: [] });
    engine.take();
    engine.tick();
    expect(engine.take()).toEqual([]);
  });

  it("keeps one row per torrent, in name order, and lets go of removed and unloaded ones", () => {
    engine.emit(report({ id: "bb", name: "zeta" }));
    engine.emit(report({ id: "aa", name: "alpha", done: 5 }));
    engine.emit(report({ id: "aa", name: "alpha", done: 500, down_rate: 2048, up_rate: 10, peers: 3 }));
    expect(store.list.map((row) => [row.id, row.done])).toEqual([["aa", 500], ["bb", 10]]);
    expect(store.rates).toEqual({ down: 2048, up: 10 });
    engine.emit({ event: "transfer_removed", id: "aa", files: false });
    engine.emit({ event: "transfer_unloaded", id: "bb", folder: held[0] });
    expect(store.list).toEqual([]);
  });
});

describe("adding through the bar", () => {
  it("reads a torrent file, and adds it only on Download, into the first held folder", () => {
    store.offerTexts(["/t/linux.torrent"]);
    expect(engine.take()).toEqual([{ command: "read", path: "/t/linux.torrent" }]);
    store.download("/t/linux.torrent"); // not read yet: nothing to download
    expect(engine.take()).toEqual([]);
    engine.emit({ event: "read", path: "/t/linux.torrent", name: "Linux", v1, v2: "", size: 4096, files: 3 });
    expect(store.offers[0]).toMatchObject({ name: "Linux", size: 4096, files: 3, phase: "ready" });
    store.download("/t/linux.torrent");
    expect(engine.take()).toEqual([{ command: "transfer_add", folder: held[0], source: "/t/linux.torrent" }]);
    expect(store.offers[0].phase).toBe("adding");

    engine.emit({ event: "transfer_added", id: v1, folder: held[0], source: "/t/linux.torrent", name: "Linux" });
    expect(store.offers).toEqual([]);
    expect(store.list).toMatchObject([{ id: v1, name: "Linux", state: "queued" }]);
    expect(store.pointed?.id).toBe(v1);
  });

  it("keeps the same queue when nothing new came, so nothing takes it for news", () => {
    store.offerTexts([link]);
    const queue = store.offers;
    store.offerTexts([link, "tolvane:open", "/t/x.tolvane"]);
    expect(store.offers).toBe(queue);
  });

  it("never adds by itself: arrivals and links only wait in the bar", () => {
    store.offerTexts([link, "/t/a.torrent"]);
    engine.emit({ event: "read", path: "/t/a.torrent", name: "A", v1: "ab".repeat(20), v2: "", size: 1, files: 1 });
    engine.tick();
    expect(engine.commands()).not.toContain("transfer_add");
    expect(store.offers).toHaveLength(2);
  });

  it("goes into the folder chosen in the bar, and adds nothing while no folder is held", () => {
    store.offerTexts([link]);
    store.chooseFolder(link, "/mnt/big");
    store.download(link);
    expect(engine.take()).toEqual([{ command: "transfer_add", folder: "/mnt/big", source: link }]);
    store.cancel(link);
    held = [];
    store.offerTexts([link]);
    store.download(link);
    expect(engine.take()).toEqual([]);
    expect(store.offers[0].phase).toBe("ready");
  });

  it("points at the listed row when the engine already has the torrent, and shows other refusals in the bar", () => {
    engine.emit(report({}));
    store.offerTexts(["/t/copy.torrent", "/t/bad.torrent"]);
    engine.emit({ event: "error", message: "not a torrent file: bdecode error", command: "read", path: "/t/bad.torrent" });
    // The list knew it by another name, so the read cannot match it; the engine's refusal does.
    engine.emit({ event: "read", path: "/t/copy.torrent", name: "Copy", v1: "cd".repeat(20), v2: "", size: 1, files: 1 });
    store.download("/t/copy.torrent");
    engine.emit({ event: "error", message: `the torrent is already added, in ${held[0]}`, command: "transfer_add", folder: held[0], source: "/t/copy.torrent", id: v1 });
    expect(store.offers.map((o) => [o.source, o.phase, o.error])).toEqual([["/t/bad.torrent", "failed", "not a torrent file: bdecode error"]]);
    expect(store.pointed).toEqual({ id: v1, count: 1 });

    store.offerTexts([link]);
    expect(store.pointed).toEqual({ id: v1, count: 2 });
    store.cancel("/t/bad.torrent");
    expect(store.offers).toEqual([]);
  });

  it("says so in the bar when the engine cannot be reached", async () => {
    store.offerTexts([link]);
    engine.refuse = true;
    store.download(link);
    await Promise.resolve();
    expect(store.offers[0]).toMatchObject({ phase: "failed", error: "the engine is not running" });
  });
});

describe("a torrent's commands", () => {
  it("sends pause, resume and remove, and shows a refusal with the torrent's name", () => {
    engine.emit(report({}));
    store.pause(v1);
    store.resume(v1);
    store.remove(v1, true);
    expect(engine.take()).toEqual([
      { command: "transfer_pause", id: v1 },
      { command: "transfer_resume", id: v1 },
      { command: "transfer_remove", id: v1, files: true },
    ]);
    engine.emit({ event: "error", message: "No such file or directory (os error 2)", command: "transfer_resume", id: v1 });
    expect(store.notice).toBe("Linux: No such file or directory (os error 2)");
    engine.emit({ event: "transfer_paused", id: v1 });
    expect(engine.take()).toEqual([{ command: "transfer_poll" }]);
  });

  it("sends a re-check, asks for the news once the engine is checking, and shows its refusals as the others'", async () => {
    engine.emit(report({ state: "seeding", paused: true, error: "No such file or directory", file: "Linux/part0.bin" }));
    store.recheck(v1);
    expect(engine.take()).toEqual([{ command: "transfer_check", id: v1 }]);
    engine.emit({ event: "transfer_checking", id: v1 });
    expect(engine.take()).toEqual([{ command: "transfer_poll" }]);

    engine.emit({ event: "error", message: "No such file or directory (os error 2)", command: "transfer_check", id: v1 });
    expect(store.notice).toBe("Linux: No such file or directory (os error 2)");
    store.dismissNotice();
    engine.emit({ event: "error", message: "no such torrent", command: "transfer_check", id: "ff".repeat(20) });
    expect(store.notice).toBe("no such torrent");
    engine.refuse = true;
    store.recheck(v1);
    await Promise.resolve();
    expect(store.notice).toBe("the engine is not running");
  });

  it("opens a torrent's own folder when it has one, else its download folder", async () => {
    host.on("disk_stat", ({ path }) => ({ is_file: false, is_dir: path.endsWith("/Linux"), is_symlink: false, size: 0, atime: 0, mtime: 0, ctime: 0, device: 0 }));
    host.on("process_open", () => null);
    engine.emit(report({}));
    engine.emit(report({ id: "ee", name: "single.iso" }));
    await store.showInFolder(v1);
    await store.showInFolder("ee");
    expect(host.callsOf("process_open").map((call) => call.args.target)).toEqual([`${held[0]}/Linux`, held[0]]);
  });
});
