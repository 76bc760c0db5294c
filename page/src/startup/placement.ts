// Where the window goes: the screen descriptions the settings file records, the recorded place when
// its screen is still there exactly as it was, and a fresh place otherwise. Pure arithmetic, so it can
// be checked without a window.
import type { Monitor } from "../host/shell";

// A screen in CSS pixels, with its scale as a percentage; the settings file's [screen] section.
export type Screen = { x: number; y: number; width: number; height: number; scale: number };

// The window's outer top-left corner and inner size, in CSS pixels.
export type Place = { x: number; y: number; width: number; height: number };

// The settings file's [window] section.
export type WindowRecord = Place & { maximized: boolean };

// Nearest whole number, halves up: 2.5 gives 3 and -2.5 gives -2 (Math.round does the same, and
// says so here only to be explicit about negative halves).
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

export function describeScreen(monitor: Monitor): Screen {
  const scale = monitor.scale_factor;
  return {
    x: roundHalfUp(monitor.position.x / scale),
    y: roundHalfUp(monitor.position.y / scale),
    width: roundHalfUp(monitor.size.width / scale),
    height: roundHalfUp(monitor.size.height / scale),
    scale: roundHalfUp(scale * 100),
  };
}

export function sameScreen(a: Screen, b: Screen): boolean {
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height && a.scale === b.scale;
}

// Used when the system names no primary screen.
export const DEFAULT_SCREEN: Screen = { x: 0, y: 0, width: 1280, height: 800, scale: 100 };

const HEIGHT_SHARE = 0.5;
const WIDTH_SHARE = 0.625;
const WIDEST_RATIO = 3;
const AREA_SHARE = 0.75;

// Half the screen tall, five eighths of it wide but never wider than three heights, dropped at a
// random spot of the central three quarters. `random` answers fractions from 0 up to 1.
export function freshPlace(screen: Screen, random: () => number = Math.random): Place {
  const height = roundHalfUp(screen.height * HEIGHT_SHARE);
  const width = Math.min(roundHalfUp(screen.width * WIDTH_SHARE), height * WIDEST_RATIO);
  const areaWidth = screen.width * AREA_SHARE;
  const areaHeight = screen.height * AREA_SHARE;
  const left = screen.x + (screen.width - areaWidth) / 2;
  const top = screen.y + (screen.height - areaHeight) / 2;
  const x = roundHalfUp(left + random() * Math.max(0, areaWidth - width));
  const y = roundHalfUp(top + random() * Math.max(0, areaHeight - height));
  return { x, y, width, height };
}

// The recorded place counts only when it has a size and one of today's screens is the recorded
// screen in all five numbers; answers that screen's monitor with it, so the window can be moved there
// first.
export function recordedPlace(
  window: WindowRecord,
  screen: Screen,
  monitors: Monitor[],
): { place: Place; monitor: Monitor } | null {
  if (!(window.width > 0 && window.height > 0)) return null;
  const monitor = monitors.find((candidate) => sameScreen(describeScreen(candidate), screen));
  if (!monitor) return null;
  return { place: { x: window.x, y: window.y, width: window.width, height: window.height }, monitor };
}
