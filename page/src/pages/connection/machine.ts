// The machine view: one record per interface from the host's list, completed from the system tools,
// with each address's kind, flags, lifetimes and whether the route or the reflector named it.
import type { Interface } from "../../host/net";
import { address_kind, family_of, same_address, shared_kind, type Family } from "./addresses";
import type { Platform, Result, ToolName } from "./probes";
import { address_key, empty_facts, read_gateways, read_ifconfig, read_ip_addresses, read_ports, type Lifetime, type ToolFacts } from "./tools";

export type MachineAddress = {
  address: string;
  family: Family;
  prefix: number;
  shared: boolean;
  kinds: string[];
  notes: string[];
};

export type MachineInterface = {
  name: string;
  port: string;
  flags: string[];
  routes: Family[];
  gateways: string[];
  addresses: MachineAddress[];
};

export type Machine = MachineInterface[];

// Flag words as people read them; a word mapped to "" says nothing worth showing.
const flag_texts: Record<Platform, Record<string, string>> = {
  macOS: {
    autoconf: "",
    secured: "stable, made from the network and a secret",
    temporary: "temporary",
    dynamic: "from DHCPv6",
    deprecated: "deprecated, kept for connections already open",
    tentative: "still being checked for a duplicate",
    duplicated: "a duplicate, unused",
    detached: "detached, its network is gone",
    optimistic: "in use before its duplicate check ends",
  },
  Linux: {
    temporary: "temporary",
    mngtmpaddr: "stable, the one temporary addresses are made beside",
    "stable-privacy": "stable, made from the network and a secret",
    dynamic: "",
    noprefixroute: "",
    deprecated: "deprecated, kept for connections already open",
    tentative: "still being checked for a duplicate",
    dadfailed: "a duplicate, unused",
  },
  Windows: {
    "prefix dhcp": "from DHCP",
    "prefix manual": "set by hand",
    "suffix random": "temporary",
    "suffix link-layer": "stable",
    deprecated: "deprecated, kept for connections already open",
    tentative: "still being checked for a duplicate",
    duplicate: "a duplicate, unused",
    "prefix router-advertisement": "",
    "prefix well-known": "",
    "prefix other": "",
    "suffix dhcp": "",
    "suffix manual": "",
    "suffix well-known": "",
    "suffix other": "",
    preferred: "",
  },
};

export function flag_text(platform: Platform, flag: string): string {
  const table = flag_texts[platform];
  return Object.hasOwn(table, flag) ? table[flag] : flag;
}

const forever_limit = 4294967295;

function settled(host: number | null | undefined, tool: Lifetime | undefined): Lifetime {
  const value = host ?? tool;
  if (value === undefined || value === "forever" || value >= forever_limit) return "forever";
  return value;
}

const lifetime_units: ReadonlyArray<[number, string]> = [
  [86400, "day"],
  [3600, "hour"],
  [60, "minute"],
];

/** "always", or the largest whole unit the lifetime holds ("2 hours", "1 day"), or its seconds. */
export function lifetime_text(lifetime: Lifetime): string {
  if (lifetime === "forever") return "always";
  for (const [seconds, unit] of lifetime_units) {
    const count = Math.floor(lifetime / seconds);
    if (count >= 1) return count + " " + unit + (count === 1 ? "" : "s");
  }
  return lifetime + " seconds";
}

function tool_output(results: readonly Result[], tool: ToolName): string {
  const found = results.find((result) => result.kind === "tool" && result.tool === tool);
  return found?.success ? String(found.value) : "";
}

function read_tools(results: readonly Result[], platform: Platform): ToolFacts {
  const facts = empty_facts();
  const addresses = tool_output(results, "addresses");
  if (platform === "macOS") read_ifconfig(addresses, facts);
  else read_ip_addresses(addresses, facts);
  read_ports(tool_output(results, "ports"), facts);
  read_gateways(tool_output(results, "gateway4"), facts);
  read_gateways(tool_output(results, "gateway6"), facts);
  return facts;
}

/** The address a successful probe of this kind and family answered, else the empty text. */
export function answered(results: readonly Result[], kind: "route" | "reflect", family: Family): string {
  const found = results.find((result) => result.kind === kind && result.family === family);
  return found?.success ? String(found.value) : "";
}

function cut_at_comma(text: string): string {
  return text.split(",")[0];
}

export function make_machine(results: readonly Result[], platform: Platform): Machine {
  const listing = results.find((result) => result.kind === "interfaces");
  if (!listing?.success) return [];
  const interfaces = listing.value as Interface[];
  const facts = read_tools(results, platform);
  const routes = { 4: answered(results, "route", 4), 6: answered(results, "route", 6) };
  const reflected = { 4: answered(results, "reflect", 4), 6: answered(results, "reflect", 6) };

  return interfaces.map((entry) => {
    const route_families = ([4, 6] as const).filter((family) => entry.addresses.some((a) => same_address(a.address, routes[family])));
    const carries_ipv4_route = route_families.includes(4);
    const status = facts.status.get(entry.name);
    const gateways = [...entry.gateways, ...(facts.gateways.get(entry.name) ?? [])];
    return {
      name: entry.name,
      port: facts.ports.get(entry.name) ?? entry.description ?? "",
      flags: status ? [...entry.flags, status] : [...entry.flags],
      routes: route_families,
      gateways,
      addresses: entry.addresses.map((held): MachineAddress => {
        const family = family_of(held.address);
        const tool = facts.addresses.get(address_key(entry.name, held.address));
        const flags = [...held.flags, ...(tool?.flags ?? [])].map((flag) => flag_text(platform, flag)).filter((text) => text !== "");
        const preferred = settled(held.preferred, tool?.preferred);
        const valid = settled(held.valid, tool?.valid);
        const kind = address_kind(held.address);
        const shared = kind === shared_kind;
        const notes = [kind];
        if (shared) notes.push(carries_ipv4_route ? "a carrier's, so carrier-grade NAT is likely" : "a mesh VPN's, like Tailscale's");
        notes.push(...flags);
        if (preferred !== "forever" || valid !== "forever") {
          notes.push("preferred " + lifetime_text(preferred) + ", valid " + lifetime_text(valid));
        }
        if (same_address(held.address, routes[family])) notes.push("the source toward the internet");
        if (same_address(held.address, reflected[family])) notes.push("the reflector saw this one");
        return { address: held.address, family, prefix: held.prefix, shared, kinds: [kind, ...flags].map(cut_at_comma), notes };
      }),
    };
  });
}
