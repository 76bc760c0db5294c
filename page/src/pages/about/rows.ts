// The About page's rows, worked out from what the host and the engine said.
import { config } from "../../config";
import type { Ready } from "../../stores/incoming.svelte";
import { buildVersions } from "../../versions";

export type AboutFacts = { version: string; pid: number; shell: string; webview: string; enginePid: number };

// ", pid " and the id only follow a text that says something, and only for a real process id.
export function withPid(text: string, pid: number): string {
  return text !== "" && pid > 0 ? `${text}, pid ${pid}` : text;
}

export function aboutRows(facts: AboutFacts, ready: Ready | null): [string, string][] {
  const libtorrent = ready ? `${ready.libtorrent}${ready.webtorrent ? ", with WebTorrent" : ""}` : "";
  return [
    [config.name, withPid(facts.version, facts.pid)],
    ["libtorrent", withPid(libtorrent, facts.enginePid)],
    ["Web view", facts.webview === "" ? "" : `WebKit ${facts.webview}, WebKitGTK`],
    ["Engine runtime", ready?.runtime ?? ""],
    ["GTK", facts.shell],
    ["Vite", buildVersions.vite],
    ["Svelte", buildVersions.svelte],
    ["modern-normalize", buildVersions.normalize],
  ];
}
