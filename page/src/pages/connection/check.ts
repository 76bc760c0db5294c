// A check of the connection: every probe at once, then the STUN answers split per server with the
// local source toward each, and the machine view built from the lot.
import { failureText } from "../../host/outcome";
import type { Bindings } from "../../host/net";
import { make_machine, type Machine } from "./machine";
import { no_answer, real_clock, run_probe, type Clock, type Invoke, type LocalBinding, type Outcome, type Platform, type Probe, type Result } from "./probes";

export type Check = {
  moment: number;
  version: string;
  results: Result[];
  machine: Machine;
  /** The NAT's behaviour and the router's view, kept apart from the page's fourteen probes. */
  nat: Result[];
};

/** One result per STUN server in place of the probe's own, each with that server's binding. */
export function split_stun(result: Result, servers: readonly string[]): Result[] {
  const { kind, family, port } = result;
  const asked = (server: string) => "STUN " + server + " from port " + port;
  if (!result.success) {
    return servers.map((server) => ({ kind, asked: asked(server), family, success: false, outcome: result.outcome, milliseconds: result.milliseconds }));
  }
  const bindings = result.value as Bindings;
  return bindings.servers.map((server) => {
    const binding: LocalBinding = { ...server, local: bindings.local };
    const outcome: Outcome =
      binding.error === ""
        ? { success: true, value: binding }
        : { success: false, outcome: binding.milliseconds >= 4000 ? no_answer : binding.error };
    return { kind, asked: asked(server.server), family, ...outcome, milliseconds: binding.milliseconds, binding };
  });
}

/** The address a binding's `to` names, without its port or brackets. */
export function address_of_endpoint(endpoint: string): string {
  return endpoint.replace(/:\d+$/, "").replace(/[[\]]/g, "");
}

async function with_source(result: Result, invoke: Invoke): Promise<Result> {
  if (!result.binding || result.binding.to === "") return result;
  const source: Outcome<string> = await invoke("net_local", { toward: address_of_endpoint(result.binding.to) }).then(
    (value) => ({ success: true as const, value }),
    (error: unknown) => ({ success: false as const, outcome: failureText(error) }),
  );
  return { ...result, source };
}

export type CheckInputs = {
  invoke: Invoke;
  probes: Probe[];
  nat_probes?: Probe[];
  servers: readonly string[];
  platform: Platform;
  moment: number;
  version: string;
  clock?: Clock;
};

export async function run_check({ invoke, probes, nat_probes = [], servers, platform, moment, version, clock = real_clock }: CheckInputs): Promise<Check> {
  // All at once: the NAT's probes start right after the fourteen and end within the same time limit.
  const part_answered = Promise.all(probes.map((probe) => run_probe(probe, clock)));
  const nat_answered = Promise.all(nat_probes.map((probe) => run_probe(probe, clock)));
  const answered = await part_answered;
  const split = answered.flatMap((result) => (result.kind === "stun" ? split_stun(result, servers) : [result]));
  const results = await Promise.all(split.map((result) => with_source(result, invoke)));
  return { moment, version, results, machine: make_machine(results, platform), nat: await nat_answered };
}
