// The check's rows: what a check means for each question the page answers, in a few words.
import { nat64_prefix, same_address, same_endpoint, type Family } from "./addresses";
import type { Check } from "./check";
import type { Machine, MachineInterface } from "./machine";
import { dns64_name, no_answer, type LocalBinding, type Result } from "./probes";

export type Row = readonly [string, string];

export const check_keys: readonly string[] = [4, 6].flatMap((n) => [
  "Local IPv" + n + " address",
  "Public IPv" + n + " address",
  "Public IPv" + n + " over UDP",
  "IPv" + n + " mapping",
  "IPv" + n + " gateway",
]).concat(["Interfaces", "DNS64", "Shared address space"]);

/** An interface as the rows and the report name it: its name, and its hardware port in brackets. */
export function interface_label(entry: MachineInterface): string {
  return entry.port ? entry.name + " (" + entry.port + ")" : entry.name;
}

export function endpoint_text(address: string, port: number): string {
  return (address.includes(":") ? "[" + address + "]" : address) + ":" + port;
}

/** A result in a few words: "no answer", "none", a STUN endpoint, or the value. */
export function short_form(result: Result | undefined): string {
  if (!result) return "none";
  if (!result.success) return result.outcome === no_answer ? "no answer" : "none";
  if (result.kind === "stun") {
    const binding = result.value as LocalBinding;
    return endpoint_text(binding.address, binding.port);
  }
  return String(result.value);
}

function find(results: readonly Result[], kind: Result["kind"], family: Family): Result | undefined {
  return results.find((result) => result.kind === kind && result.family === family);
}

function stun_results(results: readonly Result[], family: Family): Result[] {
  return results.filter((result) => result.kind === "stun" && result.family === family);
}

function holder(machine: Machine, address: string) {
  for (const entry of machine) {
    const held = entry.addresses.find((a) => same_address(a.address, address));
    if (held) return { entry, held };
  }
  return null;
}

function local_row(check: Check, family: Family): string {
  const route = find(check.results, "route", family);
  if (route?.success) {
    const found = holder(check.machine, String(route.value));
    if (found) return route.value + " on " + interface_label(found.entry) + ", " + found.held.kinds.join(", ");
  }
  return short_form(route);
}

function public_row(check: Check, family: Family): string {
  const reflect = find(check.results, "reflect", family);
  if (reflect?.success) {
    const found = holder(check.machine, String(reflect.value));
    if (found) return reflect.value + ", this machine's own, " + found.held.kinds.join(", ");
  }
  return short_form(reflect);
}

function udp_row(check: Check, family: Family): string {
  const [first] = stun_results(check.results, family);
  const reflect = find(check.results, "reflect", family);
  const text = short_form(first);
  if (first?.success && reflect?.success) {
    const mapped = (first.value as LocalBinding).address;
    if (!same_endpoint(mapped, String(reflect.value), family)) return text + ", but HTTPS came from " + reflect.value;
  }
  return text;
}

function mapping_row(check: Check, family: Family): string {
  const [first, second] = stun_results(check.results, family);
  if (!first?.success || !second?.success) return "unknown";
  const a = first.value as LocalBinding;
  const b = second.value as LocalBinding;
  if (a.port !== b.port || !same_endpoint(a.address, b.address, family)) return "endpoint-dependent";
  return a.port === a.local ? "endpoint-independent, port kept" : "endpoint-independent";
}

function gateway_row(machine: Machine, family: Family): string {
  if (machine.length === 0) return "unknown";
  const entry = machine.find((candidate) => candidate.routes.includes(family));
  if (!entry) return "none";
  const gateway = entry.gateways.find((g) => g.includes(":") === (family === 6));
  return gateway ? gateway + " on " + interface_label(entry) : "none named, the route goes through " + interface_label(entry);
}

function interfaces_row(machine: Machine): string {
  if (machine.length === 0) return "unknown";
  return machine.length + ", " + machine.filter((entry) => entry.addresses.length > 0).length + " with addresses";
}

function dns64_row(results: readonly Result[]): string {
  const resolve = results.find((result) => result.kind === "resolve" && result.name === dns64_name);
  if (!resolve?.success) return "unknown";
  const ipv6 = (resolve.value as string[]).filter((address) => address.includes(":"));
  if (ipv6.length === 0) return "none";
  const prefixes = [...new Set(ipv6.map(nat64_prefix))];
  return "yes, NAT64 prefix " + prefixes.join(" and ");
}

function shared_row(machine: Machine): string {
  if (machine.length === 0) return "unknown";
  for (const entry of machine) {
    if (!entry.routes.includes(4)) continue;
    const shared = entry.addresses.find((a) => a.shared);
    if (shared) return shared.address + " on " + interface_label(entry) + ", so carrier-grade NAT is likely";
  }
  const elsewhere = [...new Set(machine.filter((entry) => entry.addresses.some((a) => a.shared)).map((entry) => entry.name))];
  if (elsewhere.length > 0) return "none on the default route, only on " + elsewhere.join(" and ") + ", a mesh VPN's";
  return "none";
}

/** The check rows in the page's order; every value empty before the first check. */
export function check_rows(check: Check | null): Row[] {
  if (!check) return check_keys.map((key) => [key, ""] as const);
  const values = ([4, 6] as const).flatMap((family) => [
    local_row(check, family),
    public_row(check, family),
    udp_row(check, family),
    mapping_row(check, family),
    gateway_row(check.machine, family),
  ]);
  values.push(interfaces_row(check.machine), dns64_row(check.results), shared_row(check.machine));
  return check_keys.map((key, i) => [key, values[i]] as const);
}
