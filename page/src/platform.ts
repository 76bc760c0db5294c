// The system the page runs on, told by the web view's user-agent text. The page branches on it for
// labels, typefaces and system integration; it is fixed once, when the page loads.
export type Platform = "Windows" | "macOS" | "Linux";

export function platformOf(userAgent: string): Platform {
  if (userAgent.includes("Windows")) return "Windows";
  if (userAgent.includes("Macintosh")) return "macOS";
  return "Linux";
}

export const platform: Platform = typeof navigator === "undefined" ? "Linux" : platformOf(navigator.userAgent ?? "");
