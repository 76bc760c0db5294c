// The router's own view, from its answers to UPnP and NAT-PMP, and what it says about a second NAT:
// a router whose own outside address is not the public one the reflectors saw sits behind another.
import type { NatPmp, Upnp } from "../../host/net";
import { address_kind, same_address, shared_kind } from "./addresses";
import type { Check } from "./check";
import { no_answer, type Result } from "./probes";

/** What one protocol said: the router's external address, or why there is none; `declined` when the
 * router answered but named none, as a router does whose own outside address is not public. */
export type RouterAnswer = { address: string } | { address: null; why: string; declined?: boolean };

function find(results: readonly Result[], kind: "upnp" | "natpmp"): Result | undefined {
  return results.find((result) => result.kind === kind);
}

const declined: RouterAnswer = { address: null, why: "names no external address", declined: true };

function why(error: string): RouterAnswer {
  if (error.startsWith("no answer")) return { address: null, why: "no answer" };
  if (error === "Connection refused (os error 111)") return { address: null, why: "refused" };
  if (error === "the answer names no external address") return declined;
  // NAT-PMP's word for a router without an outside address of its own.
  if (error.startsWith("the router answered result code 3 ")) return { address: null, why: error.replace("the router answered ", ""), declined: true };
  return { address: null, why: error.replace("the router answered ", "") };
}

// Some routers that have no outside address of their own to give name 0.0.0.0.
function named(address: string): RouterAnswer {
  return address === "0.0.0.0" ? declined : { address };
}

export function upnp_answer(result: Result | undefined): RouterAnswer {
  if (!result) return { address: null, why: "not asked" };
  if (!result.success) return { address: null, why: result.outcome === no_answer ? "no answer" : result.outcome };
  const upnp = result.value as Upnp;
  return upnp.error === "" ? named(upnp.address) : why(upnp.error);
}

export function natpmp_answer(result: Result | undefined): RouterAnswer {
  if (!result) return { address: null, why: "not asked" };
  if (!result.success) return { address: null, why: result.outcome === no_answer ? "no answer" : result.outcome };
  const natpmp = result.value as NatPmp;
  return natpmp.error === "" ? named(natpmp.address) : why(natpmp.error);
}

/** The router's external address as the first protocol that names one gives it. */
export function router_address(results: readonly Result[]): string | null {
  return upnp_answer(find(results, "upnp")).address ?? natpmp_answer(find(results, "natpmp")).address;
}

export function router_row(results: readonly Result[]): string {
  const answers: Array<[string, RouterAnswer]> = [
    ["UPnP", upnp_answer(find(results, "upnp"))],
    ["NAT-PMP", natpmp_answer(find(results, "natpmp"))],
  ];
  const [[, upnp], [, natpmp]] = answers;
  if (upnp.address !== null && natpmp.address !== null && same_address(upnp.address, natpmp.address)) {
    return "external address " + upnp.address + " by UPnP and NAT-PMP";
  }
  return answers.map(([name, answer]) => name + ": " + (answer.address !== null ? "external address " + answer.address : answer.why)).join("; ");
}

/** The public IPv4 address the reflector saw, else the first STUN server. */
export function public_ipv4(check: Check): string | null {
  const reflect = check.results.find((result) => result.kind === "reflect" && result.family === 4);
  if (reflect?.success) return String(reflect.value);
  const stun = check.results.find((result) => result.kind === "stun" && result.family === 4);
  if (stun?.success) return (stun.value as { address: string }).address;
  return null;
}

export function double_nat_row(check: Check): string {
  const router = router_address(check.nat);
  if (router === null) {
    const answers = [upnp_answer(find(check.nat, "upnp")), natpmp_answer(find(check.nat, "natpmp"))];
    // Traffic went out through a router that says it has no outside address: its own is not public.
    if (answers.some((answer) => answer.address === null && answer.declined) && public_ipv4(check) !== null) {
      return "likely, the router answers but names no external address, as routers do whose own is not public";
    }
    return "unknown, the router names no external address";
  }
  const seen = public_ipv4(check);
  if (seen !== null && same_address(router, seen)) return "no, the router's external address is the public one";
  const beyond = "yes, another NAT is beyond the router, whose external address " + router;
  const kind = address_kind(router);
  if (kind === shared_kind) return "yes, a carrier's NAT is beyond the router, whose external address " + router + " is in the shared address space";
  if (kind === "private") return beyond + " is private";
  if (kind !== "public") return beyond + " is not public (" + kind + ")";
  if (seen === null) return "unknown, no public address to compare the router's " + router + " with";
  return beyond + " is not the public address " + seen;
}
