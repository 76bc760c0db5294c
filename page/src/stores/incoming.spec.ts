import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/fakeHost";
import type { Request } from "../host/records";
import { Incoming } from "./incoming.svelte";

let host: FakeHost;

// The host's two queues, handed out one batch per take.
let engineBatches: { items: string[]; dropped: number }[];
let arrivalBatches: { items: Request[]; dropped: number }[];

beforeEach(() => {
  engineBatches = [];
  arrivalBatches = [];
  host = new FakeHost()
    .on("engine_take", () => engineBatches.shift() ?? { items: [], dropped: 0 })
    .on("instance_take", () => arrivalBatches.shift() ?? { items: [], dropped: 0 })
    .install();
});

afterEach(() => {
  host.remove();
  vi.useRealTimers();
});

const ready = {
  event: "ready",
  libtorrent: "2.0.11.0",
  webtorrent: true,
  runtime: "C++ 202002",
  frozen: true,
  client: "tolvane/0.1.0",
  fingerprint: "-TV0100-",
  centralized_servers: { stun: [], dht: [], trackers: [] },
  paths: { data: "/home/ana/.local/share/tolvane", state: "/home/ana/.local/share/tolvane/state" },
};

describe("a poll's log lines", () => {
  it.each([
    ["a ready event", [ready], "engine: ready, libtorrent 2.0.11.0, WebTorrent on, runtime C++ 202002, data folder /home/ana/.local/share/tolvane"],
    ["ready without a data folder", [{ ...ready, webtorrent: false, paths: { state: "/s" } }], "engine: ready, libtorrent 2.0.11.0, WebTorrent off, runtime C++ 202002, data folder none"],
    ["ready with an empty data folder", [{ ...ready, paths: { data: "" } }], "engine: ready, libtorrent 2.0.11.0, WebTorrent on, runtime C++ 202002, data folder none"],
    ["ready with no paths at all", [{ ...ready, paths: undefined }], "engine: ready, libtorrent 2.0.11.0, WebTorrent on, runtime C++ 202002, data folder none"],
    ["folders", [{ event: "folders", folders: ["/home/ana/Downloads/tolvane", "/mnt/d"] }], "engine: has the folders /home/ana/Downloads/tolvane, /mnt/d"],
    ["no folders", [{ event: "folders", folders: [] }], "engine: has the folders none"],
    ["folders without the list", [{ event: "folders" }], "engine: has the folders none"],
    ["an error without a command", [{ event: "error", message: "malformed json", line: "{" }], "engine: error, malformed json"],
    ["an error with a null command", [{ event: "error", message: "unknown command", command: null }], "engine: error, unknown command, null"],
    ["an error with a text command", [{ event: "error", message: "not a torrent file: nope", command: "read", path: "/x" }], 'engine: error, not a torrent file: nope, "read"'],
    ["an error with a number command", [{ event: "error", message: "unknown command", command: 5 }], "engine: error, unknown command, 5"],
  ])("%s", async (_name, events, line) => {
    engineBatches.push({ items: events.map((event) => JSON.stringify(event)), dropped: 0 });
    await new Incoming().poll();
    expect(host.logged()).toEqual([line]);
  });

  it("says nothing of other events and of lines that are not JSON objects", async () => {
    const lines = ['{"event":"session","port":6881}', '{"event":"stopped"}', "not json", "null", "[1]", '{"event":"alert","type":"x","message":"y"}'];
    engineBatches.push({ items: lines, dropped: 0 });
    await new Incoming().poll();
    expect(host.logged()).toEqual([]);
  });

  it("reports lines and arrivals the host dropped", async () => {
    engineBatches.push({ items: [], dropped: 3 });
    arrivalBatches.push({ items: [], dropped: 2 });
    await new Incoming().poll();
    expect(host.logged()).toEqual([
      "engine: 3 lines dropped because the page fell behind",
      "arrivals: 2 dropped because the page fell behind",
    ]);
  });
});

describe("listeners", () => {
  it("are called in order of registration, and one that throws neither stops the others nor ready", async () => {
    const store = new Incoming();
    const seen: string[] = [];
    store.listen((event) => seen.push(`first ${event.event}`));
    store.listen(() => {
      throw new Error("broken");
    });
    store.listen((event) => seen.push(`third ${event.event}`));
    engineBatches.push({ items: [JSON.stringify(ready), '{"event":"stopped"}'], dropped: 0 });
    await store.poll();
    expect(seen).toEqual(["first ready", "third ready", "first stopped", "third stopped"]);
    expect(store.ready).toEqual(ready);
    expect(host.logged()).toEqual([
      "engine: a listener failed on a ready event, broken",
      "engine: ready, libtorrent 2.0.11.0, WebTorrent on, runtime C++ 202002, data folder /home/ana/.local/share/tolvane",
      "engine: a listener failed on a stopped event, broken",
    ]);
  });

  it("that throw something other than an Error are logged with its text", async () => {
    const store = new Incoming();
    store.listen(() => {
      throw "plain text";
    });
    engineBatches.push({ items: ['{"event":"session","port":1}'], dropped: 0 });
    await store.poll();
    expect(host.logged()).toEqual(["engine: a listener failed on a session event, plain text"]);
  });
});

describe("arrivals", () => {
  it("keeps the last 100 of 150 taken over several polls, oldest first", async () => {
    const store = new Incoming();
    const sent = Array.from({ length: 150 }, (_, n): Request => ({ from: n === 0 ? "launch" : "open", args: [`/t/${n}.torrent`] }));
    for (const [start, end] of [[0, 40], [40, 80], [80, 120], [120, 150]]) {
      arrivalBatches.push({ items: sent.slice(start, end), dropped: 0 });
    }
    await store.poll();
    await store.poll();
    expect(store.arrivals).toEqual(sent.slice(0, 80));
    await store.poll();
    await store.poll();
    await store.poll(); // an empty take changes nothing
    expect(store.arrivals).toHaveLength(100);
    expect(store.arrivals).toEqual(sent.slice(50));
  });

  it("hands each batch to the arrival listeners once, also past the 100 kept, and a failing one is logged", async () => {
    const store = new Incoming();
    const heard: Request[][] = [];
    store.listenArrivals(() => {
      throw new Error("no bar");
    });
    store.listenArrivals((batch) => heard.push(batch));
    const sent = Array.from({ length: 120 }, (_, n): Request => ({ from: "open", args: [`/t/${n}.torrent`] }));
    arrivalBatches.push({ items: sent.slice(0, 110), dropped: 0 }, { items: [], dropped: 0 }, { items: sent.slice(110), dropped: 0 });
    for (let poll = 0; poll < 3; poll++) await store.poll();
    expect(heard).toEqual([sent.slice(0, 110), sent.slice(110)]);
    expect(host.logged()).toEqual(["arrivals: a listener failed, no bar", "arrivals: a listener failed, no bar"]);
  });

  it("are left in the host when taking the engine's lines fails, and taken by the next poll", async () => {
    const store = new Incoming();
    let failing = true;
    host.on("engine_take", () => {
      if (failing) throw "the host is busy";
      return { items: [], dropped: 0 };
    });
    arrivalBatches.push({ items: [{ from: "open", args: ["magnet:?xt=urn:btih:abc"] }], dropped: 0 });
    await store.poll();
    expect(host.callsOf("instance_take")).toHaveLength(0);
    expect(store.arrivals).toEqual([]);
    failing = false;
    await store.poll();
    expect(store.arrivals).toEqual([{ from: "open", args: ["magnet:?xt=urn:btih:abc"] }]);
  });
});

describe("send", () => {
  it("writes the command as one line of compact JSON", async () => {
    host.on("engine_send", () => null);
    await expect(new Incoming().send({ command: "read", path: "/home/ana/a\nb.torrent" })).resolves.toBeNull();
    expect(host.callsOf("engine_send").map((call) => call.args)).toEqual([{ line: '{"command":"read","path":"/home/ana/a\\nb.torrent"}' }]);
  });

  it("rejects with the host's text when the engine is not running", async () => {
    host.on("engine_send", () => {
      throw "the engine is not running";
    });
    await expect(new Incoming().send({ command: "folders", folders: [] })).rejects.toBe("the engine is not running");
  });
});

describe("start", () => {
  it("polls at once and then every 250 ms, without waiting for a poll that hangs", async () => {
    vi.useFakeTimers();
    host.on("engine_take", () => new Promise(() => {}));
    new Incoming().start();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.callsOf("engine_take")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(249);
    expect(host.callsOf("engine_take")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.callsOf("engine_take")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(500);
    expect(host.callsOf("engine_take")).toHaveLength(4);
  });
});
