// Everything that reaches the page from outside comes through here: the engine's events, taken from
// the host's queue by polling, and the arrivals of files and links. It is also the one way to send
// the engine a command.
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";
import { failureText } from "../host/outcome";
import type { Request } from "../host/records";

// One event from the engine, as parsed from its line: `event` names it, the other keys are its fields.
export type EngineEvent = { event: string; [field: string]: unknown };

// The engine's answer to init, which tells what it is built with.
export type Ready = {
  event: "ready";
  libtorrent: string;
  webtorrent: boolean;
  runtime: string;
  frozen: boolean;
  client: string;
  fingerprint: string;
  centralized_servers: { stun: string[]; dht: string[]; trackers: string[] };
  paths: { data?: string; state?: string };
};

export type Listener = (event: EngineEvent) => void;
export type ArrivalListener = (arrivals: Request[]) => void;

export const poll_interval = 250;
export const arrivals_kept = 100;

export class Incoming {
  // Replaced whole, never changed in place.
  ready = $state.raw<Ready | null>(null);
  arrivals = $state.raw<Request[]>([]);

  readonly #listeners: Listener[] = [];
  readonly #arrivalListeners: ArrivalListener[] = [];
  #started = false;

  listen(fn: Listener): void {
    this.#listeners.push(fn);
  }

  // Called with each batch of new arrivals, oldest first, after `arrivals` took them.
  listenArrivals(fn: ArrivalListener): void {
    this.#arrivalListeners.push(fn);
  }

  // Compact JSON never holds a raw line break, so the host never refuses a line sent this way. The
  // answer is the host's: "the engine is not running" arrives as a rejection.
  send(command: object): Promise<null> {
    return invoke("engine_send", { line: JSON.stringify(command) });
  }

  // Polls overlap when the host is slow rather than waiting on each other: each take is atomic on
  // the host, so nothing is handed out twice, and a slow answer never delays the next poll.
  start(): void {
    if (this.#started) return;
    this.#started = true;
    void this.poll();
    setInterval(() => void this.poll(), poll_interval);
  }

  // One poll; a failing one is dropped, and what it did not take waits in the host for the next.
  async poll(): Promise<void> {
    try {
      await this.#takeEngine();
      await this.#takeArrivals();
    } catch {
      // The next poll tries again.
    }
  }

  async #takeEngine(): Promise<void> {
    const { items, dropped } = await invoke("engine_take");
    if (dropped > 0) logLine(`engine: ${dropped} lines dropped because the page fell behind`);
    for (const line of items) {
      const event = parse(line);
      if (event) this.#handle(event);
    }
  }

  #handle(event: EngineEvent): void {
    for (const listener of this.#listeners) {
      try {
        listener(event);
      } catch (failure) {
        logLine(`engine: a listener failed on a ${event.event} event, ${failureText(failure)}`);
      }
    }
    switch (event.event) {
      case "ready":
        this.ready = event as Ready;
        logLine(readyLine(event));
        break;
      case "folders":
        logLine(`engine: has the folders ${listOrNone(event.folders)}`);
        break;
      case "error":
        logLine(`engine: error, ${event.message}` + ("command" in event ? `, ${JSON.stringify(event.command)}` : ""));
        break;
    }
  }

  async #takeArrivals(): Promise<void> {
    const { items, dropped } = await invoke("instance_take");
    if (dropped > 0) logLine(`arrivals: ${dropped} dropped because the page fell behind`);
    if (items.length === 0) return;
    this.arrivals = [...this.arrivals, ...items].slice(-arrivals_kept);
    for (const listener of this.#arrivalListeners) {
      try {
        listener(items);
      } catch (failure) {
        logLine(`arrivals: a listener failed, ${failureText(failure)}`);
      }
    }
  }
}

// The engine writes only JSON objects; anything else on the line is skipped without a word.
function parse(line: string): EngineEvent | null {
  try {
    const value: unknown = JSON.parse(line);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as EngineEvent) : null;
  } catch {
    return null;
  }
}

function readyLine(event: EngineEvent): string {
  const paths = event.paths as { data?: unknown } | undefined;
  const data = typeof paths?.data === "string" && paths.data !== "" ? paths.data : "none";
  const webtorrent = event.webtorrent === true ? "on" : "off";
  return `engine: ready, libtorrent ${event.libtorrent}, WebTorrent ${webtorrent}, runtime ${event.runtime}, data folder ${data}`;
}

function listOrNone(list: unknown): string {
  return Array.isArray(list) && list.length > 0 ? list.join(", ") : "none";
}

export const incoming = new Incoming();
