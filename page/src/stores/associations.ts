// What the associations store decides from: the four kinds the program opens, the program's own path
// as the system names it, and when the bar at the top of the window should show.
import type { Opener } from "../host/records";
import type { Platform } from "../platform";

export type Answer = "yes" | "no" | "ask";

// Every loop over the kinds follows this order.
export const kinds = [".torrent", ".tolvane", "magnet", "tolvane"] as const;
export type Kind = (typeof kinds)[number];

export type Opens = Record<Kind, Opener | null>;

export function nothing_known(): Opens {
  return { ".torrent": null, ".tolvane": null, magnet: null, tolvane: null };
}

// The path the system reports for this program: on macOS the application bundle around the
// executable, elsewhere the executable itself.
export function bundle_of(executable: string, platform: Platform): string {
  if (platform !== "macOS") return executable;
  const end = executable.lastIndexOf(".app/");
  return end < 0 ? executable : executable.slice(0, end + ".app".length);
}

export function opener_of(path: string | null): Opener | null {
  if (path === null) return null;
  return { program: path.slice(path.lastIndexOf("/") + 1), executable: path };
}

// Paths on macOS and Windows ignore case, so an opener that differs only in case is still this program.
export function all_ours(opens: Opens, bundle: string): boolean {
  const own = bundle.toLowerCase();
  return kinds.every((kind) => opens[kind]?.executable.toLowerCase() === own);
}

export function bar_wanted(dismissed: boolean, answer: Answer, ours: boolean): boolean {
  return !dismissed && answer !== "no" && !ours;
}

export function opens_line(opens: Opens): string {
  return kinds.map((kind) => `${kind} with ${opens[kind]?.executable ?? "nothing"}`).join(", ");
}
