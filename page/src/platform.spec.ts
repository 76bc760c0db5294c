import { describe, expect, it } from "vitest";
import { platformOf } from "./platform";

describe("platformOf", () => {
  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)", "Windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)", "macOS"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", "Linux"],
    // Windows is looked for first, whatever else the text claims.
    ["Mozilla/5.0 (Macintosh; Windows) AppleWebKit", "Windows"],
    ["", "Linux"],
  ])("reads %j as %s", (userAgent, expected) => {
    expect(platformOf(userAgent)).toBe(expected);
  });
});
