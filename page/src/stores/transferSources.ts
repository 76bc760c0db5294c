// What a text handed to the program is, as far as downloads go: a torrent file's path, a magnet link
// with what it says of its torrent, a magnet link that names no torrent it could fetch, or something
// else (a .tolvane file, a tolvane: link, a web address), which is not a download.
import { decode } from "magnet-uri";

export type Source =
  | { kind: "file"; path: string }
  | { kind: "magnet"; link: string; name: string; v1: string; v2: string }
  | { kind: "bad magnet"; link: string; name: string }
  | { kind: "other" };

const magnetPrefix = /^magnet:\?/i;

export function classify(text: string): Source {
  const trimmed = text.trim();
  if (magnetPrefix.test(trimmed)) return magnet(trimmed);
  // A local file reaches the program as an absolute path (the host turns file: links into paths).
  if (trimmed.startsWith("/") && !trimmed.toLowerCase().endsWith(".tolvane")) return { kind: "file", path: trimmed };
  return { kind: "other" };
}

// The display name and the info-hashes the link names. The hashes are read as libtorrent reads them
// (every exact topic, numbered ones too, escapes undone), so that a link the engine would refuse, or
// take for the wrong torrent, is known for bad before anyone is asked to download it.
function magnet(link: string): Source {
  const query = link.slice("magnet:?".length);
  const name = displayName(query);
  const hashes = [...new URLSearchParams(query)].filter(([key, value]) => exactTopic.test(key) && torrentTopic.test(value)).map(([, value]) => value);
  if (hashes.length === 0 || !hashes.every((topic) => infoHash.some((form) => form.test(topic)))) return { kind: "bad magnet", link, name };
  // Checked above to be plain hexadecimal or base32, so the package reads them as libtorrent does,
  // the last of each kind winning.
  const parts = decode("magnet:?" + hashes.map((topic) => `xt=${topic}`).join("&"));
  return { kind: "magnet", link, name, v1: parts.infoHash ?? "", v2: parts.infoHashV2 ?? "" };
}

// libtorrent's exact topics: "xt" and "xt.1", "xt.2", ..., in any case; of their values it reads
// only those naming a torrent, and refuses the link when one of those is not a whole hash.
const exactTopic = /^xt(\.\d+)?$/i;
const torrentTopic = /^urn:bt(ih|mh):/;
const infoHash = [/^urn:btih:[0-9a-f]{40}$/i, /^urn:btih:[a-z2-7]{32}$/i, /^urn:btmh:1220[0-9a-f]{64}$/i];

function displayName(query: string): string {
  let parts: ReturnType<typeof decode>;
  try {
    // Given again after a lower-case "magnet:?", the only one the package reads.
    parts = decode(`magnet:?${query}`);
  } catch {
    // A bad escape in the display name: the link is still good, only without a name.
    return "";
  }
  return Array.isArray(parts.name) ? (parts.name[0] ?? "") : (parts.name ?? "");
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
