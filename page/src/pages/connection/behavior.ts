// What the NAT behaviour tests say, from their recorded answers: how the NAT filters what comes in
// (RFC 5780), and whether it turns back what this machine sends to its own public mapping.
import type { Binding, Hairpin } from "../../host/net";
import { same_address, type Family } from "./addresses";
import type { Machine } from "./machine";
import { no_answer, type Result } from "./probes";
import { other_address } from "./stun_message";

export type Filtering = "endpoint-independent" | "address-dependent" | "address-and-port-dependent";

/** A filtering test's reading: the kind and the address the server mapped, or null with the reason
 * it is unknown. */
export type FilteringReading = { kind: Filtering; mapped: string } | { kind: null; reason: string };

export const no_second_address = "the server offers no second address";

const glosses: Record<Filtering, string> = {
  "endpoint-independent": "so anyone may send to your mapping",
  "address-dependent": "so only addresses you sent to may answer",
  "address-and-port-dependent": "so only the address and port you sent to may answer",
};

function unknown(reason: string): FilteringReading {
  return { kind: null, reason };
}

/** Why a test gave no mapping, in a few words. */
function failure(binding: Binding): string {
  return binding.error.startsWith("no answer in") ? "the server did not answer" : binding.error;
}

function answered_from(binding: Binding, address: string, port: number): boolean {
  const at = binding.from.match(/^\[?(.*?)\]?:(\d+)$/);
  return at !== null && same_address(at[1], address) && Number(at[2]) === port;
}

function unanswered(binding: Binding): boolean {
  return binding.error.startsWith("no answer in");
}

/** Reads the three tests: plain, answered from the other address and port, from the other port. An
 * answer counts only when it came from where the test asked it to: a server that ignores
 * CHANGE-REQUEST answers from its first address, and that says nothing about the NAT. */
export function read_filtering(result: Result | undefined): FilteringReading {
  if (!result) return unknown("not measured");
  if (!result.success) return unknown(result.outcome === no_answer ? "the server did not answer" : result.outcome);
  const [plain, both, port] = (result.value as { servers: Binding[] }).servers;
  if (!plain || !both || !port) return unknown("not measured");
  if (plain.error !== "") return unknown(failure(plain));
  const other = other_address(plain.answer);
  if (!other) return unknown(no_second_address);
  const first = plain.from.match(/^\[?(.*?)\]?:\d+$/)?.[1] ?? "";
  if (both.error === "") {
    return answered_from(both, other.address, other.port) ? { kind: "endpoint-independent", mapped: plain.address } : unknown("the server did not answer from its second address");
  }
  if (!unanswered(both)) return unknown(both.error);
  if (port.error === "") {
    return answered_from(port, first, other.port) ? { kind: "address-dependent", mapped: plain.address } : unknown("the server did not answer from its other port");
  }
  if (!unanswered(port)) return unknown(port.error);
  return { kind: "address-and-port-dependent", mapped: plain.address };
}

export function filtering_text(reading: FilteringReading): string {
  return reading.kind ? reading.kind + ", " + glosses[reading.kind] : "unknown, " + reading.reason;
}

/** Whether the mapped address is one of this machine's own: then no NAT stands between. */
export function own_address(machine: Machine, address: string): boolean {
  return machine.some((entry) => entry.addresses.some((held) => same_address(held.address, address)));
}

export type HairpinReading = { turns: boolean | null; text: string };

export function read_hairpin(result: Result | undefined, machine: Machine): HairpinReading {
  if (!result) return { turns: null, text: "unknown, not measured" };
  if (!result.success) return { turns: null, text: "unknown, " + (result.outcome === no_answer ? "the server did not answer" : result.outcome) };
  const hairpin = result.value as Hairpin;
  if (hairpin.binding.error !== "") return { turns: null, text: "unknown, " + failure(hairpin.binding) };
  if (own_address(machine, hairpin.binding.address)) return { turns: null, text: "not needed, the public address is this machine's own" };
  if (hairpin.error !== "") return { turns: null, text: "unknown, " + hairpin.error };
  return hairpin.arrived
    ? { turns: true, text: "yes, peers on your network can reach you at your public address" }
    : { turns: false, text: "no, peers on your network cannot reach you at your public address" };
}

export function find_behavior(results: readonly Result[], kind: "filtering" | "hairpin", family: Family): Result | undefined {
  return results.find((result) => result.kind === kind && result.family === family);
}
