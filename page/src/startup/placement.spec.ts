import { describe, expect, it } from "vitest";
import type { Monitor } from "../host/shell";
import { describeScreen, freshPlace, recordedPlace, roundHalfUp, type Screen } from "./placement";

function monitor(x: number, y: number, width: number, height: number, scale: number): Monitor {
  return {
    name: null,
    position: { x, y },
    size: { width, height },
    work_area: { position: { x, y }, size: { width, height } },
    scale_factor: scale,
  };
}

const screen = (width: number, height: number, x = 0, y = 0): Screen => ({ x, y, width, height, scale: 100 });

describe("fresh place", () => {
  it.each([
    // screen, random fractions, expected place
    ["1440x900 at the area's top left", screen(1440, 900), [0, 0], { x: 180, y: 113, width: 900, height: 450 }],
    ["1440x900 at the far corner", screen(1440, 900), [0.999999, 0.999999], { x: 360, y: 337, width: 900, height: 450 }],
    ["3840x1080 capped at three heights", screen(3840, 1080), [0, 0], { x: 480, y: 135, width: 1620, height: 540 }],
    ["a second screen to the right", screen(1280, 800, 1440, 0), [0.5, 0.5], { x: 1440 + 240, y: 200, width: 800, height: 400 }],
    // 0.5 × 901 = 450.5 rounds up to 451, 0.625 × 1001 = 625.625 to 626
    ["halves round up", screen(1001, 901), [0, 0], { x: 125, y: 113, width: 626, height: 451 }],
  ])("%s", (_name, at, fractions, expected) => {
    const queue = [...fractions];
    expect(freshPlace(at, () => queue.shift()!)).toEqual(expected);
  });

  it("stays inside the central three quarters whatever the draw", () => {
    for (let i = 0; i < 200; i++) {
      const place = freshPlace(screen(1440, 900));
      expect(place.x).toBeGreaterThanOrEqual(180);
      expect(place.x + place.width).toBeLessThanOrEqual(180 + 1080 + 1);
      expect(place.y).toBeGreaterThanOrEqual(112);
      expect(place.y + place.height).toBeLessThanOrEqual(113 + 675 + 1);
    }
  });
});

describe("screen descriptions", () => {
  it("divides by the scale and records it as a percentage", () => {
    expect(describeScreen(monitor(2880, 0, 2880, 1800, 2))).toEqual({ x: 1440, y: 0, width: 1440, height: 900, scale: 200 });
    expect(describeScreen(monitor(0, 0, 1920, 1080, 1.25))).toEqual({ x: 0, y: 0, width: 1536, height: 864, scale: 125 });
    expect(describeScreen(monitor(-1, 3, 1281, 801, 2))).toEqual({ x: 0, y: 2, width: 641, height: 401, scale: 200 });
  });

  it("rounds halves up, negative ones too", () => {
    expect([2.5, -2.5, 0.49, -0.51].map(roundHalfUp)).toEqual([3, -2, 0, -1]);
  });
});

describe("recorded place", () => {
  const window = { x: 100, y: 80, width: 900, height: 450, maximized: false };
  const retina = monitor(0, 0, 2880, 1800, 2);
  const recorded = { x: 0, y: 0, width: 1440, height: 900, scale: 200 };

  it("is used on the same screen, and answers that screen", () => {
    expect(recordedPlace(window, recorded, [monitor(2880, 0, 1920, 1080, 1), retina])).toEqual({
      place: { x: 100, y: 80, width: 900, height: 450 },
      monitor: retina,
    });
  });

  it.each([
    ["another scale", [monitor(0, 0, 2880, 1800, 1)]],
    ["another resolution", [monitor(0, 0, 2560, 1600, 2)]],
    ["moved among the screens", [monitor(1920, 0, 2880, 1800, 2)]],
    ["no screens", []],
  ])("is ignored on %s", (_name, monitors) => {
    expect(recordedPlace(window, recorded, monitors)).toBeNull();
  });

  it("is ignored before anything was recorded", () => {
    expect(recordedPlace({ ...window, width: 0, height: 0 }, recorded, [retina])).toBeNull();
  });
});
