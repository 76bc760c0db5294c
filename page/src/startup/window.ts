// Placing the one window, showing it, and recording where the person puts it. The window is created
// hidden; whatever fails here, it is still shown (unless this is a login start) and the host is told.
import { invoke, shell } from "../host/invoke";
import { listen } from "../host/events";
import type { Monitor } from "../host/shell";
import { settings } from "../stores/settings.svelte";
import { applyFont, applyTheme, type Font, type Mode } from "./theme";
import { DEFAULT_SCREEN, describeScreen, freshPlace, recordedPlace, roundHalfUp, type Place } from "./placement";

async function choosePlace(portable: boolean): Promise<{ place: Place; monitor: Monitor | null }> {
  const { window, screen } = settings.settings;
  if (!portable) {
    const recorded = recordedPlace(window, screen, await shell("plugin:window|available_monitors"));
    if (recorded) return recorded;
  }
  const primary = await shell("plugin:window|primary_monitor");
  return { place: freshPlace(primary ? describeScreen(primary) : DEFAULT_SCREEN), monitor: primary };
}

async function place(portable: boolean): Promise<void> {
  const { place, monitor } = await choosePlace(portable);
  // On the monitor first, so that the size and position below are taken in that monitor's scale.
  if (monitor) await shell("plugin:window|set_position", { ...monitor.position, unit: "physical" });
  await shell("plugin:window|set_size", { width: place.width, height: place.height });
  await shell("plugin:window|set_position", { x: place.x, y: place.y });
}

async function maximizeIfRecorded(portable: boolean, login: boolean): Promise<void> {
  if (portable || !settings.settings.window.maximized) return;
  if (login) maximizeOnFirstFocus();
  else await shell("plugin:window|maximize");
}

export async function applyLook(): Promise<void> {
  const { mode, font } = settings.settings.appearance;
  await applyTheme(mode as Mode);
  await applyFont(font as Font);
}

// A login start stays hidden; maximizing a hidden window would show it on some desktops, so it waits
// until the person brings the window up.
function maximizeOnFirstFocus(): void {
  const stop = listen("window:focus", (focused) => {
    if (!focused) return;
    stop();
    shell("plugin:window|maximize").catch(() => {});
  });
}

export async function placeAndReveal(portable: boolean, login: boolean, log: (text: string) => void): Promise<void> {
  // Each step on its own, so a window that cannot be moved still gets its look and its size.
  for (const step of [() => place(portable), applyLook, () => maximizeIfRecorded(portable, login)]) {
    await step().catch((error) => log(`startup: ${error}`));
  }
  if (!login) await shell("plugin:window|show").catch((error) => log(`startup: ${error}`));
  await invoke("window_revealed").catch((error) => log(`startup: ${error}`));
}

// Moves and resizes only change what the host writes at exit; the file itself is written on the next
// save. While maximized, the last restored place is kept, which is where a restore goes.
export async function recordPlace(): Promise<void> {
  const [visible, minimized, fullscreen] = await Promise.all([
    shell("plugin:window|is_visible"),
    shell("plugin:window|is_minimized"),
    shell("plugin:window|is_fullscreen"),
  ]);
  if (!visible || minimized || fullscreen) return;
  const maximized = await shell("plugin:window|is_maximized");
  settings.take({ window: { maximized } });
  if (maximized) {
    settings.remember();
    return;
  }
  const monitor = await shell("plugin:window|current_monitor");
  if (!monitor) return;
  const [scale, position, size] = await Promise.all([
    shell("plugin:window|scale_factor"),
    shell("plugin:window|outer_position"),
    shell("plugin:window|inner_size"),
  ]);
  // The place and its screen are taken together, so a refused number never leaves one half new.
  settings.take({
    window: {
      x: roundHalfUp(position.x / scale),
      y: roundHalfUp(position.y / scale),
      width: roundHalfUp(size.width / scale),
      height: roundHalfUp(size.height / scale),
    },
    screen: describeScreen(monitor),
  });
  settings.remember();
}

export function watchWindow(portable: boolean): void {
  // The host hides the window on a close; the page only makes sure the file is current.
  listen("window:close-requested", () => void settings.save());
  if (portable) return;
  // One recording at a time: a move or resize while one runs asks for one more after it, so a drag
  // never starts runs that overlap, and the last one to finish saw the last place.
  let running = false;
  let again = false;
  const record = async () => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    do {
      again = false;
      await recordPlace().catch(() => {});
    } while (again);
    running = false;
  };
  void record();
  listen("window:moved", record);
  listen("window:resized", record);
}
