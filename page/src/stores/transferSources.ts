// What a text handed to the program is, as far as downloads go: a torrent file's path, a magnet link
// with what it says of its torrent, or something else (a .tolvane file, a tolvane: link, a web
// address), which is not a download.
import { decode } from "magnet-uri";

export type Source =
  | { kind: "file"; path: string }
  | { kind: "magnet"; link: string; name: string; v1: string; v2: string }
  | { kind: "other" };

const magnetPrefix = /^magnet:\?/i;

export function classify(text: string): Source {
  const trimmed = text.trim();
  if (magnetPrefix.test(trimmed)) return magnet(trimmed);
  // A local file reaches the program as an absolute path (the host turns file: links into paths).
  if (trimmed.startsWith("/") && !trimmed.toLowerCase().endsWith(".tolvane")) return { kind: "file", path: trimmed };
  return { kind: "other" };
}

// The display name and the info-hashes the link names, each empty when it names none; the engine is
// the judge of whether the link is good.
function magnet(link: string): Source {
  // The package reads "magnet:?" in lower case only.
  const normal = "magnet:?" + link.slice("magnet:?".length);
  let parts: ReturnType<typeof decode>;
  try {
    parts = decode(normal);
  } catch {
    // A bad escape in the display name: still a link for the engine to refuse or take.
    parts = {};
  }
  const name = Array.isArray(parts.name) ? (parts.name[0] ?? "") : (parts.name ?? "");
  return { kind: "magnet", link, name, v1: hexOrEmpty(parts.infoHash, 40), v2: hexOrEmpty(parts.infoHashV2, 64) };
}

function hexOrEmpty(value: string | undefined, length: number): string {
  return typeof value === "string" && value.length === length && /^[0-9a-f]+$/.test(value) ? value : "";
}

// Magnet links in pasted text, one per line or separated by white space, each once, in order.
export function magnets_in(text: string): string[] {
  const found: string[] = [];
  for (const word of text.split(/\s+/)) {
    if (magnetPrefix.test(word) && !found.includes(word)) found.push(word);
  }
  return found;
}

// The texts of a text/uri-list (dropped or pasted files and links): local file: links become their
// paths, magnet links stay as they are, comments and other links are left out.
export function uri_list_texts(list: string): string[] {
  const texts: string[] = [];
  for (const line of list.split(/\r?\n/)) {
    const entry = line.trim();
    if (entry === "" || entry.startsWith("#")) continue;
    if (magnetPrefix.test(entry)) {
      texts.push(entry);
      continue;
    }
    const path = localPath(entry);
    if (path !== null) texts.push(path);
  }
  return texts;
}

function localPath(link: string): string | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== "file:" || (url.hostname !== "" && url.hostname !== "localhost")) return null;
  try {
    return decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
}

const entities: Record<string, string> = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#39;": "'" };

// The file: and magnet: links in dropped HTML, as a uri-list would give them. WebKitGTK keeps a
// dropped file's file: link out of the drop's text/uri-list but writes it into its text/html, as
// the text of a link.
export function html_links(html: string): string {
  const found = new Set<string>();
  for (const match of html.matchAll(/(?:file:\/\/|magnet:\?)[^\s"'<>]+/gi)) {
    found.add(match[0].replace(/&(?:amp|lt|gt|quot|#39);/g, (entity) => entities[entity]));
  }
  return [...found].join("\n");
}
