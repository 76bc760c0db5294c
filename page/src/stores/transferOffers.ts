// The confirmation bar's queue: torrents offered for download, each waiting for a person to say
// Download or Cancel, first come first shown. A torrent already in the list, or already waiting,
// is never offered twice. Every function answers a new queue and leaves the one it got alone.
import type { Source } from "./transferSources";

export type OfferPhase = "reading" | "ready" | "adding" | "failed";

export type Offer = {
  // The text handed to the engine: a torrent file's path or the magnet link.
  source: string;
  kind: "file" | "magnet";
  name: string;
  // Known once the engine has read the file; a magnet link knows neither before its metadata.
  size: number | null;
  files: number | null;
  v1: string;
  v2: string;
  phase: OfferPhase;
  error: string;
  // The folder chosen in the bar; empty for the first held one.
  folder: string;
};

// What the engine's `read` says of a torrent file.
export type Description = { name: string; v1: string; v2: string; size: number; files: number };

export type Update = { queue: Offer[]; pointAt: string[] };

// Whether the torrent of these hashes has the engine's id `id`: the id is the v1 hash, or the v2
// one for a torrent without v1, and a hybrid may have been added by either.
export function names_torrent(hashes: { v1: string; v2: string }, id: string): boolean {
  return id !== "" && (hashes.v1 === id || hashes.v2 === id);
}

function sameTorrent(a: { v1: string; v2: string }, b: { v1: string; v2: string }): boolean {
  return (a.v1 !== "" && a.v1 === b.v1) || (a.v2 !== "" && a.v2 === b.v2);
}

function listed(hashes: { v1: string; v2: string }, ids: readonly string[]): string | undefined {
  return ids.find((id) => names_torrent(hashes, id));
}

// The last part of a path, for a file not read yet.
export function file_name(path: string): string {
  const parts = path.split("/").filter((part) => part !== "");
  return parts[parts.length - 1] ?? path;
}

// New sources join the end of the queue. A torrent file waits for the engine to read it; a magnet
// link is ready at once, named by its display name or else its hash; a magnet link without a good
// hash is refused at once, in the words the engine would have used, as a file that is no torrent is.
export function offer(queue: readonly Offer[], sources: readonly Source[], ids: readonly string[]): Update {
  const next = [...queue];
  const pointAt: string[] = [];
  for (const source of sources) {
    if (source.kind === "other") continue;
    const text = source.kind === "file" ? source.path : source.link;
    if (next.some((waiting) => waiting.source === text)) continue;
    if (source.kind === "file") {
      next.push({ source: text, kind: "file", name: file_name(text), size: null, files: null, v1: "", v2: "", phase: "reading", error: "", folder: "" });
      continue;
    }
    if (source.kind === "bad magnet") {
      const error = `not a magnet link: ${text}`;
      next.push({ source: text, kind: "magnet", name: source.name || text, size: null, files: null, v1: "", v2: "", phase: "failed", error, folder: "" });
      continue;
    }
    const present = listed(source, ids);
    if (present !== undefined) {
      pointAt.push(present);
      continue;
    }
    if (next.some((waiting) => sameTorrent(waiting, source))) continue;
    const name = source.name || source.v1 || source.v2 || source.link;
    next.push({ source: text, kind: "magnet", name, size: null, files: null, v1: source.v1, v2: source.v2, phase: "ready", error: "", folder: "" });
  }
  return { queue: next, pointAt };
}

// The engine read a torrent file: the offer is named and ready, unless the torrent is in the list
// (then the list's row is pointed at) or already waiting under another path.
export function read_answered(queue: readonly Offer[], path: string, description: Description, ids: readonly string[]): Update {
  const index = queue.findIndex((waiting) => waiting.source === path && waiting.phase === "reading");
  if (index < 0) return { queue: [...queue], pointAt: [] };
  const present = listed(description, ids);
  const others = queue.filter((_, at) => at !== index);
  if (present !== undefined) return { queue: others, pointAt: [present] };
  if (others.some((waiting) => sameTorrent(waiting, description))) return { queue: others, pointAt: [] };
  const read: Offer = { ...queue[index], ...description, phase: "ready", error: "" };
  return { queue: queue.map((waiting, at) => (at === index ? read : waiting)), pointAt: [] };
}

// A failure of reading or adding stays in the bar, in the engine's words, until it is cancelled.
export function failed_offer(queue: readonly Offer[], source: string, message: string): Offer[] {
  return queue.map((waiting) => (waiting.source === source && waiting.phase !== "ready" ? { ...waiting, phase: "failed", error: message } : waiting));
}

export function with_phase(queue: readonly Offer[], source: string, phase: OfferPhase): Offer[] {
  return queue.map((waiting) => (waiting.source === source ? { ...waiting, phase, error: "" } : waiting));
}

export function with_folder(queue: readonly Offer[], source: string, folder: string): Offer[] {
  return queue.map((waiting) => (waiting.source === source ? { ...waiting, folder } : waiting));
}

export function without(queue: readonly Offer[], source: string): Offer[] {
  return queue.filter((waiting) => waiting.source !== source);
}

// The folder an offer goes into: the one chosen while it is still held, else the first held one;
// empty when none is held.
export function target_folder(offer: Pick<Offer, "folder">, held: readonly string[]): string {
  return held.includes(offer.folder) ? offer.folder : (held[0] ?? "");
}
