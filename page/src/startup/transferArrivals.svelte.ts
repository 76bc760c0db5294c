// Every way a torrent reaches the window besides the open panels: files and links the program was
// started with or handed by the system, magnet links pasted into the page, and torrent files or
// links dropped onto the window. Each goes to the confirmation bar, and the window turns to Home,
// where the bar is. The window's title shows the overall rates while anything moves.
import { push } from "svelte-spa-router";
import { config } from "../config";
import { incoming } from "../stores/incoming.svelte";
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

// Pasting or dropping into a field stays the field's own business.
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
  return data !== null && ["text/uri-list", "text/html", "text/plain"].some((type) => data.types.includes(type));
}

// WebKitGTK keeps a dropped file's file: link out of the uri-list (and gives no files for it) but
// writes it into the drop's HTML; a link dragged from a browser comes as text.
function dropped(event: DragEvent): void {
  const data = event.dataTransfer;
  if (editable(event.target) || !carriesSomething(data) || !data) return;
  event.preventDefault();
  const texts = uri_list_texts(data.getData("text/uri-list"));
  if (texts.length === 0) texts.push(...uri_list_texts(html_links(data.getData("text/html"))));
  if (texts.length === 0) texts.push(...magnets_in(data.getData("text/plain")));
  offer(texts);
}

export function takeTransferArrivals(): void {
  transfers.start();
  incoming.listenArrivals((arrivals) => offer(arrivals.flatMap((arrival) => arrival.args)));
  document.addEventListener("paste", pasted);
  window.addEventListener("dragover", (event) => {
    if (editable(event.target) || !carriesSomething(event.dataTransfer)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
  });
  window.addEventListener("drop", dropped);
  $effect.root(() => {
    $effect(() => {
      document.title = say_title(config.name, transfers.rates);
    });
  });
}
