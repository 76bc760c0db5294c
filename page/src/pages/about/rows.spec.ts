import { describe, expect, it } from "vitest";
import type { Ready } from "../../stores/incoming.svelte";
import { aboutRows } from "./rows";

const ready = { event: "ready", libtorrent: "2.0.8.0", webtorrent: false, runtime: "GCC 12.2.0, libstdc++, C++20" } as Ready;
const facts = { version: "0.1.0", pid: 4242, shell: "3.24.38", webview: "2.50.6", enginePid: 4250 };

describe("About rows", () => {
  it("names each piece with its version and the processes' ids", () => {
    const rows = Object.fromEntries(aboutRows(facts, { ...ready, webtorrent: true }));
    expect(rows.tolvane).toBe("0.1.0, pid 4242");
    expect(rows.libtorrent).toBe("2.0.8.0, with WebTorrent, pid 4250");
    expect(rows["Web view"]).toBe("WebKit 2.50.6, WebKitGTK");
    expect(rows["Engine runtime"]).toBe("GCC 12.2.0, libstdc++, C++20");
    expect(rows.GTK).toBe("3.24.38");
  });

  it("leaves the engine's rows empty until it is ready, and adds no pid to an empty text or a zero id", () => {
    const rows = Object.fromEntries(aboutRows({ ...facts, version: "", enginePid: 4250 }, null));
    expect(rows.libtorrent).toBe("");
    expect(rows["Engine runtime"]).toBe("");
    expect(rows.tolvane).toBe("");
    expect(Object.fromEntries(aboutRows({ ...facts, enginePid: 0 }, ready)).libtorrent).toBe("2.0.8.0");
  });
});
