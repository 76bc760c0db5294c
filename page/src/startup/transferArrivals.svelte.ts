// Every way a torrent reaches the window besides the open panels: files and links the program was
// started with or handed by the system, magnet links pasted into the page, and torrent files or
// links dropped onto the window. Each goes to the confirmation bar, and the window turns to Home,
// where the bar is. The window's title shows the overall rates while anything moves.
import { push } from "svelte-spa-router";
import { config } from "../config";
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";
import { failureText } from "../host/outcome";
import { incoming } from "../stores/incoming.svelte";
import { settings } from "../stores/settings.svelte";
import { html_links, magnets_in, uri_list_texts } from "../stores/transferSources";
import { transfers } from "../stores/transfers.svelte";
import { say_title } from "../stores/transferWords";

// Offers the texts; turns to Home when the bar got something new or a listed torrent is pointed at.
function offer(texts: string[]): void {
  if (texts.length === 0) return;
  const before = { offers: transfers.offers, pointed: transfers.pointed };
  transfers.offerTexts(texts);
  if (transfers.offers !== before.offers || transfers.pointed !== before.pointed) void push("/");
}

// Pasting into a field stays the field's own business.
function editable(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("input, textarea, select, [contenteditable]") !== null;
}

function pasted(event: ClipboardEvent): void {
  if (editable(event.target) || !event.clipboardData) return;
  const texts = [...uri_list_texts(event.clipboardData.getData("text/uri-list")), ...magnets_in(event.clipboardData.getData("text/plain"))];
  if (texts.length === 0) return;
  event.preventDefault();
  offer([...new Set(texts)]);
}

function carriesSomething(data: DataTransfer | null): boolean {
  return data !== null && ["Files", "text/uri-list", "text/html", "text/plain"].some((type) => data.types.includes(type));
}

// Dropped files whose paths the web view keeps to itself are copied, bytes and name, into a folder
// of their own in the data folder for the engine to read; each copy goes once its offer has left
// the bar, since the engine keeps its own copy of a torrent it takes.
const copies = new Map<string, string>();
let dropCount = 0;

async function copyDropped(file: File): Promise<string | null> {
  const data = settings.paths?.data ?? "";
  if (data === "") {
    logLine(`downloads: nowhere to keep the dropped ${file.name}, there is no data folder`);
    return null;
  }
  const folder = `${data}/dropped/${Date.now()}-${++dropCount}`;
  const path = `${folder}/${file.name.replaceAll("/", "_")}`;
  try {
    await invoke("disk_mkdir", { path: `${data}/dropped` }).catch(() => null);
    await invoke("disk_mkdir", { path: folder });
    await invoke("disk_write", { path, data: Array.from(new Uint8Array(await file.arrayBuffer())) });
  } catch (failure) {
    logLine(`downloads: could not keep the dropped ${file.name}, ${failureText(failure)}`);
    return null;
  }
  copies.set(path, folder);
  return path;
}

async function dropped(event: DragEvent): Promise<void> {
  const data = event.dataTransfer;
  if (!carriesSomething(data) || !data) return;
  event.preventDefault();
  const texts = uri_list_texts(data.getData("text/uri-list"));
  if (texts.length === 0) texts.push(...uri_list_texts(html_links(data.getData("text/html"))));
  if (texts.length === 0) texts.push(...magnets_in(data.getData("text/plain")));
  const files = [...data.files].filter((file) => file.name.toLowerCase().endsWith(".torrent"));
  // Where the web view names the files' paths, they are read where they are.
  if (!texts.some((text) => text.startsWith("/"))) {
    for (const file of files) {
      const path = await copyDropped(file);
      if (path !== null) texts.push(path);
    }
  }
  offer(texts);
}

function letGoOfCopies(): void {
  const waiting = new Set(transfers.offers.map((offered) => offered.source));
  for (const [path, folder] of copies) {
    if (waiting.has(path)) continue;
    copies.delete(path);
    invoke("disk_rmtree", { path: folder }).catch((failure: unknown) => logLine(`downloads: could not remove ${folder}, ${failureText(failure)}`));
  }
}

export function takeTransferArrivals(): void {
  transfers.start();
  incoming.listenArrivals((arrivals) => offer(arrivals.flatMap((arrival) => arrival.args)));
  document.addEventListener("paste", pasted);
  window.addEventListener("dragover", (event) => {
    if (!carriesSomething(event.dataTransfer)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
  });
  window.addEventListener("drop", (event) => void dropped(event));
  $effect.root(() => {
    $effect(() => {
      document.title = say_title(config.name, transfers.rates);
    });
    $effect(() => {
      void transfers.offers;
      if (copies.size > 0) letGoOfCopies();
    });
  });
}
