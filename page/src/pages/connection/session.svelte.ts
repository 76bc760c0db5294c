// The test session: a BitTorrent session in the engine on a random high port, with the rows and log
// entries that say what libtorrent sees, above all whether peers can reach this machine unasked.
import { failureText } from "../../host/outcome";
import { say_iso, say_size, say_span } from "$plinth/index";
import { canonical_address } from "./addresses";
import { random_port } from "./probes";
import type { Row } from "./rows";

/** The engine as the session uses it: the `incoming` store's listen and send. */
export type Engine = {
  listen(listener: (event: any) => void): void;
  send(command: object): Promise<unknown>;
};

export type SessionDeps = {
  engine: Engine;
  /** Puts up the open panel for torrent files; answers the chosen paths, none when cancelled. */
  choose_torrent(): Promise<string[]>;
  /** Appends an entry of kind "session" to the log box. */
  append(entry: string): void;
  /** The current tick. */
  now(): number;
  random?: () => number;
  /** Calls `tick` every `milliseconds`; answers how to stop it. */
  every?(milliseconds: number, tick: () => void): () => void;
};

export type Torrent = {
  path: string;
  name?: string;
  v1?: string;
  v2?: string;
  size?: number;
  files?: number;
  error?: string;
};

export type Socket = { address: string; socket: string; error?: string };

type PerFamily = { ipv4: number; ipv6: number };

const notes: Record<string, string> = {
  listen_succeeded: "a socket is open",
  listen_failed: "a socket couldn't open",
  dht_bootstrap: "the DHT has its first nodes",
  external_ip: "the address peers say they see",
  incoming_connection: "a connection in",
  tracker_reply: "a tracker answered with peers",
  dht_reply: "the DHT answered with peers",
  tracker_error: "a tracker didn't answer",
  peer_connect: "connected to a peer",
  peer_disconnected: "a peer connection ended",
  alerts_dropped: "libtorrent dropped alerts nobody took in time",
};

export const session_keys = ["Torrent file", "Info-hash", "Session", "Listening", "DHT", "External address", "Incoming connections", "Alerts"] as const;

const own = "the session itself, from another of its addresses";
const solicited = "the session had sent to this address first";
const unsolicited = "unsolicited, no earlier alert shows the session sending to this address";

function every_by_timer(milliseconds: number, tick: () => void): () => void {
  const timer = setInterval(tick, milliseconds);
  return () => clearInterval(timer);
}

export class TestSession {
  running = $state(false);
  port = $state(0);
  started = $state(0);
  torrent = $state<Torrent | null>(null);
  sockets = $state<Socket[]>([]);
  bootstrapped = $state(false);
  nodes = $state<number | null>(null);
  allNodes = $state<number | null>(null);
  external = $state<string[]>([]);
  incoming = $state<PerFamily>({ ipv4: 0, ipv6: 0 });
  unsolicited = $state<PerFamily>({ ipv4: 0, ipv6: 0 });
  hasIncoming = $state<boolean | null>(null);
  kinds = $state<Record<string, number>>({});

  readonly #deps: SessionDeps;
  #sent_to = new Set<string>();
  // The largest routing table of the round of statistics being heard: each `stats` brings the
  // session's statistics and then one dht_stats alert per DHT node (one for IPv4, one for IPv6), each
  // counting only its own table.
  #round_nodes: number | null = null;
  #listening = false;
  #stop_ticks: (() => void) | null = null;

  constructor(deps: SessionDeps) {
    this.#deps = deps;
  }

  /** "Open…": choose a torrent file and have the engine read it. */
  async open(): Promise<void> {
    this.#listen();
    let chosen: string[];
    try {
      chosen = await this.#deps.choose_torrent();
    } catch {
      return;
    }
    const [path] = chosen;
    if (path === undefined) return;
    this.torrent = { path };
    await this.#send({ command: "read", path });
  }

  /** "Start": a fresh session on a random port, the read torrent added, statistics every second. */
  async start(): Promise<void> {
    if (this.running) return;
    this.#listen();
    const port = random_port(this.#deps.random);
    this.running = true;
    this.port = port;
    this.started = this.#deps.now();
    this.sockets = [];
    this.bootstrapped = false;
    this.nodes = null;
    this.allNodes = null;
    this.external = [];
    this.incoming = { ipv4: 0, ipv6: 0 };
    this.unsolicited = { ipv4: 0, ipv6: 0 };
    this.hasIncoming = null;
    this.kinds = {};
    this.#sent_to = new Set();
    this.#round_nodes = null;
    this.#deps.append(say_iso(this.started) + ", session on port " + port);
    const every = this.#deps.every ?? every_by_timer;
    this.#stop_ticks = every(1000, () => void this.#tick());
    await this.#send({ command: "session", port });
    const torrent = this.torrent;
    if (torrent && (torrent.v1 || torrent.v2)) await this.#send({ command: "add", path: torrent.path });
  }

  /** "Stop": no more statistics, one last poll so that the alerts queued until now still show. */
  async stop(): Promise<void> {
    if (!this.running) return;
    this.#stop_ticks?.();
    this.#stop_ticks = null;
    this.running = false;
    await this.#send({ command: "poll" });
    await this.#send({ command: "stop" });
  }

  get rows(): Row[] {
    const torrent = this.torrent;
    const ever = this.started > 0;
    const hashes = torrent?.error ?? [torrent?.v1, torrent?.v2 ? "v2 " + torrent.v2 : ""].filter(Boolean).join(", ");
    const session = this.running ? "running on port " + this.port : ever ? "stopped, last on port " + this.port : "stopped";
    const listening =
      this.sockets.length > 0
        ? this.sockets.map((s) => s.socket.toUpperCase() + " on " + s.address + (s.error !== undefined ? " failed, " + s.error : "")).join(", ")
        : this.running
          ? "none yet"
          : "";
    const dht = ever
      ? (this.allNodes ?? 0) + " nodes in all, " + (this.nodes ?? 0) + " in the largest routing table, " + (this.bootstrapped ? "started" : "starting")
      : "";
    const external = this.external.length > 0 ? this.external.join(", ") : this.running ? "none yet" : "";
    const values = [torrent?.path ?? "none", hashes, session, listening, dht, external, ever ? this.#incoming_summary() : "", this.alert_counts()];
    return session_keys.map((key, i) => [key, values[i]] as const);
  }

  /** Alert counts, highest first; equal counts in the order their types first came. */
  alert_counts(): string {
    return Object.entries(this.kinds)
      .map(([type, count], order) => ({ type, count, order }))
      .sort((a, b) => b.count - a.count || a.order - b.order)
      .map(({ type, count }) => count + " " + type)
      .join(", ");
  }

  #incoming_summary(): string {
    const { ipv4, ipv6 } = this.incoming;
    return (
      ipv4 + ipv6 + " by alert, " +
      ipv4 + " over IPv4 with " + this.unsolicited.ipv4 + " unsolicited and " +
      ipv6 + " over IPv6 with " + this.unsolicited.ipv6 + " unsolicited; " +
      (this.hasIncoming ? "yes" : "none") + " by libtorrent's counter, which also counts the ones it turned away"
    );
  }

  #listen(): void {
    if (this.#listening) return;
    this.#listening = true;
    this.#deps.engine.listen((event) => this.#heard(event));
  }

  async #tick(): Promise<void> {
    await this.#send({ command: "stats" });
    await this.#send({ command: "poll" });
  }

  async #send(command: object): Promise<void> {
    try {
      await this.#deps.engine.send(command);
    } catch (error) {
      this.#deps.append("engine: " + failureText(error));
    }
  }

  #elapsed(): string {
    return say_span(this.#deps.now() - this.started, "#.# s").padStart(8);
  }

  #heard(event: any): void {
    if (typeof event !== "object" || event === null) return;
    // Other parts of the page read torrents too: only the file this session asked for is its own.
    const someoneElses = (event.event === "read" || event.command === "read") && event.path !== this.torrent?.path;
    if (someoneElses) return;
    switch (event.event) {
      case "read":
        this.torrent = { path: event.path, name: event.name, v1: event.v1, v2: event.v2, size: event.size, files: event.files };
        this.#deps.append(
          "read " + event.path + ": " + event.name + ", " + event.files + (event.files === 1 ? " file" : " files") + ", " + say_size(event.size),
        );
        break;
      case "added":
        this.#deps.append(this.#elapsed() + "  joined the swarm of " + event.name + " in upload mode");
        break;
      case "stopped": {
        const counts = this.alert_counts();
        this.#deps.append(this.#elapsed() + "  session stopped" + (counts ? "; alerts by kind, " + counts : ""));
        break;
      }
      case "error":
        if (event.command === "read") this.torrent = { path: event.path, error: event.message };
        if (event.command === "read" || event.command === "add" || event.command === "session") this.#deps.append("engine: " + event.message);
        break;
      case "alert":
        this.#alert(event);
        break;
    }
  }

  #alert(alert: any): void {
    const type = String(alert.type);
    switch (type) {
      case "session_stats": {
        // An alert the engine could not describe carries no values: the last known ones stand.
        const values = alert.values ?? {};
        const counter = values["net.has_incoming_connections"];
        if (typeof counter === "number") this.hasIncoming = counter > 0;
        if (typeof values["dht.dht_nodes"] === "number") this.allNodes = values["dht.dht_nodes"];
        this.#round_nodes = null;
        return;
      }
      case "session_stats_header":
        return;
      case "dht_stats":
        if (typeof alert.nodes === "number") {
          this.#round_nodes = Math.max(this.#round_nodes ?? 0, alert.nodes);
          this.nodes = this.#round_nodes;
        }
        return;
    }

    let classification = "";
    const address: unknown = alert.address;
    const has_address = typeof address === "string" && address !== "";
    if ((type === "listen_succeeded" || type === "listen_failed") && has_address) {
      const socket: Socket = { address, socket: String(alert.socket ?? "") };
      if (type === "listen_failed") socket.error = String(alert.error ?? "");
      this.sockets.push(socket);
    } else if (type === "dht_bootstrap") {
      this.bootstrapped = true;
    } else if (type === "external_ip" && has_address) {
      if (!this.external.includes(address)) this.external.push(address);
    } else if ((type === "peer_connect" && alert.outgoing === true) || type === "dht_outgoing_get_peers") {
      if (has_address) this.#sent_to.add(canonical_address(address));
    } else if (type === "incoming_connection" && has_address) {
      const family = address.includes(":") ? "ipv6" : "ipv4";
      this.incoming[family] += 1;
      const key = canonical_address(address);
      if (this.sockets.some((s) => s.error === undefined && canonical_address(s.address) === key)) classification = own;
      else if (this.#sent_to.has(key)) classification = solicited;
      else {
        classification = unsolicited;
        this.unsolicited[family] += 1;
      }
    }

    this.kinds[type] = (this.kinds[type] ?? 0) + 1;
    if (type !== "incoming_connection" && this.kinds[type] > 1) return;
    let line = this.#elapsed() + "  " + type + "  " + String(alert.message ?? "");
    if (notes[type]) line += "; " + notes[type];
    if (classification) line += "; " + classification;
    if (alert.fault !== undefined) line += "; the engine couldn't read its fields, " + alert.fault;
    this.#deps.append(line);
  }
}
