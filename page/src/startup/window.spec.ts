import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { examplePaths } from "../host/examplePaths";
import type { FakeHost } from "../host/fakeHost";
import { oneFileHost } from "../host/oneFileHost";
import { settings } from "../stores/settings.svelte";
import { factory_settings, read_settings, write_settings } from "../stores/settingsFile";
import { recordPlace } from "./window";

let host: FakeHost;
let file: Uint8Array | string;

beforeEach(async () => {
  file = new TextEncoder().encode(write_settings(factory_settings()));
  host = oneFileHost(() => file, (bytes) => (file = bytes)).install();
  await settings.load(examplePaths());
  host.calls.length = 0;
});

afterEach(() => host.remove());

// A window at physical (250, 100), 1000 by 500 inside, on a 2560 by 1440 screen, both at `scale`.
function windowAt(scale: number): void {
  host
    .on("plugin:window|is_visible", () => true)
    .on("plugin:window|is_minimized", () => false)
    .on("plugin:window|is_fullscreen", () => false)
    .on("plugin:window|is_maximized", () => false)
    .on("plugin:window|current_monitor", () => ({
      name: "HDMI-1",
      position: { x: 0, y: 0 },
      size: { width: 2560, height: 1440 },
      work_area: { position: { x: 0, y: 0 }, size: { width: 2560, height: 1440 } },
      scale_factor: scale,
    }))
    .on("plugin:window|scale_factor", () => scale)
    .on("plugin:window|outer_position", () => ({ x: 250, y: 100 }))
    .on("plugin:window|inner_size", () => ({ width: 1000, height: 500 }));
}

const handedDown = () => host.callsOf("desktop_exit_hold").map((call) => call.args.text as string);

describe("recordPlace", () => {
  it("records the place in css pixels and the screen, and hands the text down", async () => {
    windowAt(1.25);
    await recordPlace();
    expect(settings.settings.window).toEqual({ x: 200, y: 80, width: 800, height: 400, maximized: false });
    expect(settings.settings.screen).toEqual({ x: 0, y: 0, width: 2048, height: 1152, scale: 125 });
    expect(handedDown()).toEqual([write_settings(settings.settings)]);
    expect(host.logged()).toEqual([]);
  });

  // Dividing by a scale of 0 gives Infinity and NaN, which the file would write as words its reader
  // refuses, so the next start would run on factory settings.
  it("keeps the last place when the one it is given cannot be written", async () => {
    windowAt(0);
    await recordPlace();
    expect(settings.settings).toEqual(factory_settings());
    expect(host.logged()).toEqual([
      "settings: window.x cannot be Infinity, so it was ignored",
      "settings: window.y cannot be Infinity, so it was ignored",
      "settings: window.width cannot be Infinity, so it was ignored",
      "settings: window.height cannot be Infinity, so it was ignored",
      "settings: screen.x cannot be NaN, so it was ignored",
      "settings: screen.y cannot be NaN, so it was ignored",
      "settings: screen.width cannot be Infinity, so it was ignored",
      "settings: screen.height cannot be Infinity, so it was ignored",
    ]);
    await settings.save();
    expect(read_settings(new TextDecoder().decode(file as Uint8Array))).toEqual({ settings: factory_settings(), problems: [], parsed: true });
  });
});
