// What a row of the transfers list says about one torrent, worked out from the engine's `transfer`
// event alone: its state in words, how far it is, its rates, the time left and its ratio; and what
// the window's title says while anything moves.
import { say_size, say_span, time_units } from "$plinth/index";

// One torrent as the engine last described it.
export type Transfer = {
  id: string;
  folder: string;
  name: string;
  state: string;
  paused: boolean;
  size: number;
  done: number;
  down_rate: number;
  up_rate: number;
  received: number;
  sent: number;
  received_ever: number;
  sent_ever: number;
  peers: number;
  seeds: number;
  error: string;
  file: string;
};

// A torrent the engine took but has not described yet.
export const queuedState = "queued";

const stateWords: Record<string, string> = {
  checking_files: "checking files",
  checking_resume_data: "checking files",
  downloading_metadata: "fetching metadata",
  downloading: "downloading",
  finished: "finished",
  seeding: "seeding",
  [queuedState]: "queued",
};

// A stopping error outranks everything, in libtorrent's own words; a paused torrent says so
// whatever it would be doing.
export function say_state(transfer: Pick<Transfer, "state" | "paused" | "error" | "file">): string {
  if (transfer.error !== "") return transfer.file !== "" ? `${transfer.error}: ${transfer.file}` : transfer.error;
  if (transfer.paused) return "paused";
  return stateWords[transfer.state] ?? transfer.state.replaceAll("_", " ");
}

// What the row's colour and icon go by.
export type Standing = "error" | "paused" | "checking" | "metadata" | "downloading" | "seeding" | "queued";

export function standing(transfer: Pick<Transfer, "state" | "paused" | "error">): Standing {
  if (transfer.error !== "") return "error";
  if (transfer.paused) return "paused";
  switch (transfer.state) {
    case "checking_files":
    case "checking_resume_data":
      return "checking";
    case "downloading_metadata":
      return "metadata";
    case "finished":
    case "seeding":
      return "seeding";
    case queuedState:
      return "queued";
    default:
      return "downloading";
  }
}

// Whole percents, rounded down, so 100% means every wanted byte is there and checked. A magnet link
// without its metadata yet has nothing to count.
export function percent(transfer: Pick<Transfer, "size" | "done">): number {
  if (transfer.size <= 0) return 0;
  return Math.min(100, Math.floor((transfer.done * 100) / transfer.size));
}

// A rate as the size it moves each second; nothing at all when nothing moves, so quiet rows stay quiet.
export function say_rate(bytesPerSecond: number): string {
  if (!(bytesPerSecond > 0)) return "";
  return `${say_size(Math.floor(bytesPerSecond))}/s`;
}

export type Rates = { down: number; up: number };

// What moves now. libtorrent's rates are averages that fade over many seconds once the last peer is
// gone; with no peer connected nothing moves, whatever the average still says.
export function current_rates(transfer: Pick<Transfer, "down_rate" | "up_rate" | "peers">): Rates {
  if (transfer.peers <= 0) return { down: 0, up: 0 };
  return { down: transfer.down_rate > 0 ? transfer.down_rate : 0, up: transfer.up_rate > 0 ? transfer.up_rate : 0 };
}

// Past this the rate says too little about the end to name a time.
const longestLeft = 100 * time_units.day;

// How long the rest takes at the present rate, in the two largest units that mean something. Only
// a running download has one; "∞" when it stands still.
export function say_left(transfer: Pick<Transfer, "state" | "paused" | "error" | "size" | "done" | "down_rate" | "up_rate" | "peers">): string {
  if (transfer.error !== "" || transfer.paused || transfer.state !== "downloading") return "";
  const rest = transfer.size - transfer.done;
  if (rest <= 0) return "";
  const { down } = current_rates(transfer);
  if (down <= 0) return "\u221e";
  const left = Math.ceil(rest / down) * time_units.second;
  if (left > longestLeft) return "\u221e";
  if (left < time_units.hour) return say_span(left, "# min # s");
  if (left < time_units.day) return say_span(left, "# h # min");
  return say_span(left, "# d # h");
}

// Sent over what this side has, over the torrent's whole life (the counts since it last started
// begin again at every pause and start). A torrent that seeds files it already had is measured
// against what it has rather than against nothing.
export function say_ratio(transfer: Pick<Transfer, "sent_ever" | "received_ever" | "done">): string {
  const base = Math.max(transfer.received_ever, transfer.done);
  if (base <= 0) return "0.00";
  return (transfer.sent_ever / base).toFixed(2);
}

export function overall_rates(transfers: Iterable<Pick<Transfer, "down_rate" | "up_rate" | "peers">>): Rates {
  let down = 0;
  let up = 0;
  for (const transfer of transfers) {
    const now = current_rates(transfer);
    down += now.down;
    up += now.up;
  }
  return { down, up };
}

// The product's name alone while nothing moves, with both rates after it while anything does.
export function say_title(product: string, rates: Rates): string {
  if (rates.down <= 0 && rates.up <= 0) return product;
  return `${product} \u2193 ${say_size(Math.floor(rates.down))}/s \u2191 ${say_size(Math.floor(rates.up))}/s`;
}

// The list's order: by name, then by id, so rows keep their places as their numbers change and
// come back in the same order after a restart.
export function list_order(a: Pick<Transfer, "name" | "id">, b: Pick<Transfer, "name" | "id">): number {
  return a.name.localeCompare(b.name, undefined, { sensitivity: "base", numeric: true }) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}
