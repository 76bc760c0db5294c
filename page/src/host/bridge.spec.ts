// The bridge script the host puts into the page, run against a stand-in for fetch: what it sends, how
// it answers, and how host events reach listeners.
import source from "../../../host/shell/bridge.js?raw";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Bridge } from "./bridge";

type Sent = { url: string; init: RequestInit };

function load(answer: (sent: Sent) => Response): { bridge: Bridge; sent: Sent[] } {
  const sent: Sent[] = [];
  const window: { __tolvane__?: Bridge } = {};
  const fetch = async (url: string, init: RequestInit) => {
    sent.push({ url, init });
    return answer({ url, init });
  };
  new Function("window", "fetch", "console", source)(window, fetch, console);
  return { bridge: window.__tolvane__!, sent };
}

describe("invoke", () => {
  it("posts the arguments as JSON to the command's address and resolves with the JSON answer", async () => {
    const { bridge, sent } = load(
      () => new Response('{"mode":"installed"}', { headers: { "Content-Type": "application/json" } }),
    );
    await expect(bridge.invoke("paths_status")).resolves.toEqual({ mode: "installed" });
    await bridge.invoke("plugin:window|set_size", { width: 800, height: 600 });
    expect(sent.map((s) => s.url)).toEqual(["ipc://localhost/paths_status", "ipc://localhost/plugin%3Awindow%7Cset_size"]);
    expect(sent.map((s) => s.init.method)).toEqual(["POST", "POST"]);
    expect(sent.map((s) => s.init.body)).toEqual(["{}", '{"width":800,"height":600}']);
  });

  it("rejects with the host's error text unchanged", async () => {
    const { bridge } = load(() => new Response("No such file or directory (os error 2)", { status: 400 }));
    await expect(bridge.invoke("disk_read", { path: "/nope" })).rejects.toBe("No such file or directory (os error 2)");
  });

  it("resolves raw bytes as an ArrayBuffer", async () => {
    const { bridge } = load(
      () => new Response(new Uint8Array([0, 1, 255]), { headers: { "Content-Type": "application/octet-stream" } }),
    );
    const bytes = (await bridge.invoke("disk_read", { path: "/x" })) as ArrayBuffer;
    expect(bytes).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(bytes)]).toEqual([0, 1, 255]);
  });
});

describe("events", () => {
  let bridge: Bridge;
  beforeEach(() => {
    bridge = load(() => new Response("null")).bridge;
  });

  it("hands each event to the listeners of its name until they stop listening", () => {
    const menu = vi.fn();
    const other = vi.fn();
    const stop = bridge.listen("menu", menu);
    bridge.listen("window:focus", other);
    bridge.emit("menu", "settings");
    stop();
    bridge.emit("menu", "about");
    expect(menu.mock.calls).toEqual([[{ event: "menu", payload: "settings" }]]);
    expect(other).not.toHaveBeenCalled();
  });

  it("keeps delivering to the others when one listener throws", () => {
    const after = vi.fn();
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.listen("menu", () => {
      throw new Error("broken");
    });
    bridge.listen("menu", after);
    bridge.emit("menu", "help");
    expect(after).toHaveBeenCalledOnce();
    quiet.mockRestore();
  });
});
