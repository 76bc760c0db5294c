// The torrents a person downloads and seeds, as the engine reports them, and the torrents offered
// for download that wait in the confirmation bar. Nothing is added without a person pressing
// Download: arrivals, opened files, pasted links and dropped files only ever join the bar.
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";
import { failureText } from "../host/outcome";
import { incoming, type EngineEvent } from "./incoming.svelte";
import { settings } from "./settings.svelte";
import { failed_offer, offer, read_answered, target_folder, with_folder, with_phase, without, type Offer, type Update } from "./transferOffers";
import { classify } from "./transferSources";
import { list_order, overall_rates, queuedState, type Rates, type Transfer } from "./transferWords";

// The engine as the store uses it: the `incoming` store's listen and send.
export type TransferEngine = {
  listen(listener: (event: EngineEvent) => void): void;
  send(command: object): Promise<unknown>;
};

export type TransfersDeps = {
  engine: TransferEngine;
  // The download folders held now, in the settings' order.
  held: () => readonly string[];
  // Calls `tick` every `milliseconds`.
  every?: (milliseconds: number, tick: () => void) => void;
};

export const transfer_poll_interval = 1000;

// A row that was pointed at, and a count that changes with each pointing so the same row can be
// pointed at twice.
export type Pointed = { id: string; count: number };

type Fields = Record<string, unknown>;

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

function transferOf(event: Fields): Transfer {
  return {
    id: text(event.id),
    folder: text(event.folder),
    name: text(event.name),
    state: text(event.state),
    paused: event.paused === true,
    size: count(event.size),
    done: count(event.done),
    down_rate: count(event.down_rate),
    up_rate: count(event.up_rate),
    received: count(event.received),
    sent: count(event.sent),
    received_ever: count(event.received_ever),
    sent_ever: count(event.sent_ever),
    peers: count(event.peers),
    seeds: count(event.seeds),
    error: text(event.error),
    file: text(event.file),
  };
}

// Until its first report, a torrent just taken is shown with what the engine said when it took it.
function takenTransfer(event: Fields): Transfer {
  return transferOf({ ...event, state: queuedState });
}

export class Transfers {
  rows = $state<Record<string, Transfer>>({});
  offers = $state.raw<Offer[]>([]);
  pointed = $state.raw<Pointed | null>(null);
  // The last failure of a command on a torrent of the list, until it is dismissed.
  notice = $state("");

  list: Transfer[] = $derived(Object.values(this.rows).sort(list_order));
  rates: Rates = $derived(overall_rates(this.list));

  #deps: TransfersDeps | null = null;
  #polling = false;

  start(deps: TransfersDeps = { engine: incoming, held: () => settings.heldFolders }): void {
    if (this.#deps) return;
    this.#deps = deps;
    deps.engine.listen((event) => this.#heard(event));
    const every = deps.every ?? ((milliseconds, tick) => void setInterval(tick, milliseconds));
    every(transfer_poll_interval, () => {
      if (this.#polling) this.#send({ command: "transfer_poll" });
    });
  }

  get held(): readonly string[] {
    return this.#deps?.held() ?? [];
  }

  // Texts handed to the program (arrivals, chosen files, pasted links, dropped files): torrents join
  // the bar, torrent files are read for their names, and what is already listed is pointed at.
  offerTexts(texts: readonly string[]): void {
    const before = new Set(this.offers.map((waiting) => waiting.source));
    this.#apply(offer(this.offers, texts.map(classify), Object.keys(this.rows)));
    for (const waiting of this.offers) {
      if (!before.has(waiting.source) && waiting.phase === "reading") this.#send({ command: "read", path: waiting.source });
    }
  }

  chooseFolder(source: string, folder: string): void {
    this.offers = with_folder(this.offers, source, folder);
  }

  // The person's Download: the engine takes the torrent into the folder the bar shows.
  download(source: string): void {
    const waiting = this.offers.find((candidate) => candidate.source === source);
    if (!waiting || waiting.phase !== "ready") return;
    const folder = target_folder(waiting, this.held);
    if (folder === "") return;
    this.offers = with_phase(this.offers, source, "adding");
    this.#send({ command: "transfer_add", folder, source }, () => {
      this.offers = failed_offer(this.offers, source, "the engine is not running");
    });
  }

  cancel(source: string): void {
    this.offers = without(this.offers, source);
  }

  pause(id: string): void {
    this.#send({ command: "transfer_pause", id });
  }

  resume(id: string): void {
    this.#send({ command: "transfer_resume", id });
  }

  // Verifies the files on disk again, as after a file was deleted or changed by hand; the engine
  // lets a torrent an error stopped run again once checked.
  recheck(id: string): void {
    this.#send({ command: "transfer_check", id });
  }

  remove(id: string, files: boolean): void {
    this.#send({ command: "transfer_remove", id, files });
  }

  // The torrent's own folder when it has one (a torrent of several files), else the download folder.
  async showInFolder(id: string): Promise<void> {
    const transfer = this.rows[id];
    if (!transfer) return;
    let target = transfer.folder;
    if (transfer.name !== "") {
      const own = `${transfer.folder}/${transfer.name}`;
      const isFolder = await invoke("disk_stat", { path: own }).then(
        (stat) => stat.is_dir,
        () => false,
      );
      if (isFolder) target = own;
    }
    try {
      await invoke("process_open", { target });
    } catch (failure) {
      this.notice = `Could not open ${target}: ${failureText(failure)}`;
    }
  }

  dismissNotice(): void {
    this.notice = "";
  }

  #apply(update: Update): void {
    // An unchanged queue stays the same list, so that nothing watching it takes it for news.
    const same = update.queue.length === this.offers.length && update.queue.every((offered, at) => offered === this.offers[at]);
    if (!same) this.offers = update.queue;
    for (const id of update.pointAt) this.#pointAt(id);
  }

  #pointAt(id: string): void {
    this.pointed = { id, count: (this.pointed?.count ?? 0) + 1 };
  }

  #send(command: object, onFailure?: () => void): void {
    this.#deps?.engine.send(command).catch((failure: unknown) => {
      if (onFailure) onFailure();
      else if ((command as { command: string }).command !== "transfer_poll") this.notice = failureText(failure);
    });
  }

  #heard(event: EngineEvent): void {
    switch (event.event) {
      case "folders":
        // The engine loads the torrents of the folders it now holds: all of them are reported
        // once, and from then on only what changed.
        this.#polling = Array.isArray(event.folders) && event.folders.length > 0;
        this.#send({ command: "transfer_poll", all: true });
        break;
      case "transfer": {
        const transfer = transferOf(event);
        if (transfer.id !== "") this.rows[transfer.id] = transfer;
        break;
      }
      case "transfer_added": {
        const id = text(event.id);
        const source = text(event.source);
        // A magnet link's torrent has no name of its own until its metadata comes: the bar's stands in.
        const offered = this.offers.find((waiting) => waiting.source === source);
        this.offers = without(this.offers, source);
        if (id !== "" && !this.rows[id]) this.rows[id] = takenTransfer({ ...event, name: text(event.name) || (offered?.name ?? "") });
        if (id !== "") this.#pointAt(id);
        this.#send({ command: "transfer_poll" });
        break;
      }
      case "transfer_paused":
      case "transfer_resumed":
      case "transfer_checking":
        this.#send({ command: "transfer_poll" });
        break;
      case "transfer_removed":
      case "transfer_unloaded":
        delete this.rows[text(event.id)];
        break;
      case "transfer_set_aside":
        logLine(`downloads: set aside ${text(event.path)} as ${text(event.to)}, ${text(event.message)}`);
        break;
      case "transfer_listen_failed":
        logLine(`downloads: could not listen on ${text(event.address)} port ${event.port}, ${text(event.error)}`);
        break;
      case "read":
        this.#apply(read_answered(this.offers, text(event.path), descriptionOf(event), Object.keys(this.rows)));
        break;
      case "error":
        this.#failed(event);
        break;
    }
  }

  #failed(event: EngineEvent): void {
    const message = text(event.message);
    switch (event.command) {
      case "read":
        this.offers = failed_offer(this.offers, text(event.path), message);
        break;
      case "transfer_add": {
        const id = text(event.id);
        const source = text(event.source);
        if (id !== "" && this.rows[id]) {
          this.offers = without(this.offers, source);
          this.#pointAt(id);
        } else {
          this.offers = failed_offer(this.offers, source, message);
        }
        break;
      }
      case "transfer_pause":
      case "transfer_resume":
      case "transfer_check":
      case "transfer_remove": {
        const name = this.rows[text(event.id)]?.name;
        this.notice = name ? `${name}: ${message}` : message;
        break;
      }
    }
  }
}

function descriptionOf(event: Fields) {
  return { name: text(event.name), v1: text(event.v1), v2: text(event.v2), size: count(event.size), files: count(event.files) };
}

export const transfers = new Transfers();
