// The log box's text and the page text that "Copy" and the stick file take.
import type { Row } from "./rows";

export type EntryKind = "run" | "session";

/** The log text with one more entry: a blank line sets a check report apart from its neighbours. */
export function appended(text: string, last: EntryKind | null, entry: string, kind: EntryKind): string {
  if (last === null) return entry;
  const separator = kind === "run" || last === "run" ? "\n\n" : "\n";
  return text + separator + entry;
}

export function page_text(rows: readonly Row[], log: string): string {
  return rows.map(([key, value]) => key + ": " + value).join("\n") + "\n\n" + log;
}
