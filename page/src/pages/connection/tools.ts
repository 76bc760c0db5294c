// Reading the system tools' outputs: per-address flags and lifetimes, status words, hardware port
// names and gateways, keyed by interface name (and address), for the machine view to merge with what
// the host's interface list leaves empty.
import { canonical_address } from "./addresses";

/** A lifetime in seconds, or "forever". */
export type Lifetime = number | "forever";

export type ToolAddress = { flags: string[]; preferred?: Lifetime; valid?: Lifetime };

export type ToolFacts = {
  /** By interface name and address key. */
  addresses: Map<string, ToolAddress>;
  status: Map<string, string>;
  ports: Map<string, string>;
  gateways: Map<string, string[]>;
};

/** One text per interface and address whatever form the tool printed the address in. */
export function address_key(name: string, address: string): string {
  return name + " " + canonical_address(address);
}

function lifetime(word: string | undefined, forever: string): Lifetime | undefined {
  if (word === undefined) return undefined;
  if (word === forever) return "forever";
  const digits = word.match(/^\d+/);
  return digits ? Number(digits[0]) : undefined;
}

function word_after(words: readonly string[], key: string): string | undefined {
  const at = words.indexOf(key);
  return at >= 0 ? words[at + 1] : undefined;
}

/** Linux `ip -o address`: one line per address, flags after the scope, lifetimes after the backslash. */
export function read_ip_addresses(output: string, into: ToolFacts): void {
  for (const line of output.split("\n")) {
    const match = line.match(/^\d+:\s+(\S+)\s+(inet6?)\s+([^\s/]+)\/(\d+)(.*)$/);
    if (!match) continue;
    const [, name, , address, , rest] = match;
    const cut = rest.indexOf("\\");
    const before = (cut >= 0 ? rest.slice(0, cut) : rest).split(/\s+/).filter(Boolean);
    const after = (cut >= 0 ? rest.slice(cut + 1) : "").split(/\s+/).filter(Boolean);
    const scope = before.indexOf("scope");
    const flags = scope >= 0 ? without_protocol(before.slice(scope + 2)).filter((word) => word !== name) : [];
    into.addresses.set(address_key(name, address), {
      flags,
      preferred: lifetime(word_after(after, "preferred_lft"), "forever"),
      valid: lifetime(word_after(after, "valid_lft"), "forever"),
    });
  }
}

// Newer ip (iproute2 6.3 on) prints who made the address, "proto" and a name or number such as
// kernel_ra or 0x11, among the flags; that says nothing of what kind of address it is.
function without_protocol(words: readonly string[]): string[] {
  const at = words.indexOf("proto");
  return at < 0 ? [...words] : [...words.slice(0, at), ...words.slice(at + 2)];
}

/** macOS `ifconfig -L`: interface headers, status words and inet6 lines with pltime and vltime. */
export function read_ifconfig(output: string, into: ToolFacts): void {
  let name: string | null = null;
  for (const line of output.split("\n")) {
    const header = line.match(/^(\S+): flags=/);
    if (header) {
      name = header[1];
      continue;
    }
    if (name === null || !/^\s/.test(line)) continue;
    const status = line.match(/^\s+status: (\S+)/);
    if (status) {
      into.status.set(name, status[1]);
      continue;
    }
    const inet6 = line.match(/^\s+inet6\s+(\S+)\s+prefixlen\s+\d+(.*)$/);
    if (!inet6) continue;
    const words = inet6[2].split(/\s+/).filter(Boolean);
    const flags: string[] = [];
    for (let i = 0; i < words.length; i++) {
      if (words[i] === "pltime" || words[i] === "vltime" || words[i] === "scopeid") i++;
      else flags.push(words[i]);
    }
    into.addresses.set(address_key(name, inet6[1].split("%")[0]), {
      flags,
      preferred: lifetime(word_after(words, "pltime"), "infty"),
      valid: lifetime(word_after(words, "vltime"), "infty"),
    });
  }
}

/** macOS `networksetup -listallhardwareports`: a port line directly followed by its device line. */
export function read_ports(output: string, into: ToolFacts): void {
  const lines = output.split("\n");
  for (let i = 0; i + 1 < lines.length; i++) {
    const port = lines[i].match(/^Hardware Port: (.+)$/);
    const device = lines[i + 1].match(/^Device: (.+)$/);
    if (port && device) into.ports.set(device[1].trim(), port[1].trim());
  }
}

function add_gateway(into: ToolFacts, name: string, gateway: string): void {
  const list = into.gateways.get(name) ?? [];
  list.push(gateway);
  into.gateways.set(name, list);
}

/** A gateway tool's output: Linux "via <address> dev <name>" lines, or macOS's "gateway:" and
 * "interface:" lines. */
export function read_gateways(output: string, into: ToolFacts): void {
  for (const match of output.matchAll(/via (\S+) dev (\S+)/g)) add_gateway(into, match[2], match[1]);
  const gateway = output.match(/gateway: (\S+)/);
  const name = output.match(/interface: (\S+)/);
  if (gateway && name) add_gateway(into, name[1], gateway[1].split("%")[0]);
}

export function empty_facts(): ToolFacts {
  return { addresses: new Map(), status: new Map(), ports: new Map(), gateways: new Map() };
}
