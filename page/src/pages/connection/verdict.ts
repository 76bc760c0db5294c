// The one line that answers "can peers reach me?", from what was measured and nothing more: for each
// family, whether a route exists and how the NAT or firewall filters what comes in.
import type { Family } from "./addresses";
import { find_behavior, own_address, read_filtering, type Filtering } from "./behavior";
import type { Check } from "./check";
import { no_answer } from "./probes";

type Reach =
  | { family: Family; state: "open" }
  | { family: Family; state: "filtered"; kind: Exclude<Filtering, "endpoint-independent">; by: "NAT" | "firewall" }
  | { family: Family; state: "unknown"; reason: string }
  | { family: Family; state: "absent" };

/** Whether the machine has no route of the family: its route probe failed, and not for lack of time. */
export function unrouted(check: Check, family: Family): boolean {
  const route = check.results.find((result) => result.kind === "route" && result.family === family);
  return route !== undefined && !route.success && route.outcome !== no_answer;
}

function reach(check: Check, family: Family): Reach {
  if (unrouted(check, family)) return { family, state: "absent" };
  const reading = read_filtering(find_behavior(check.nat, "filtering", family));
  if (reading.kind === null) return { family, state: "unknown", reason: reading.reason };
  if (reading.kind === "endpoint-independent") return { family, state: "open" };
  // Without a NAT on the way, what filters is a firewall.
  return { family, state: "filtered", kind: reading.kind, by: own_address(check.machine, reading.mapped) ? "firewall" : "NAT" };
}

const names = (list: Reach[]) => list.map((r) => "IPv" + r.family).join(" and ");

function capitalized(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function verdict(check: Check): string {
  const all = [reach(check, 4), reach(check, 6)];
  const open = all.filter((r) => r.state === "open");
  const filtered = all.filter((r) => r.state === "filtered");
  const unknown = all.filter((r) => r.state === "unknown");
  const absent = all.filter((r) => r.state === "absent");
  if (absent.length === 2) return "No, there is no IPv4 or IPv6 route";

  const clauses: string[] = [];
  if (open.length > 0) clauses.push("peers can reach you over " + names(open));
  // Families filtered alike share a clause.
  const groups = new Map<string, Reach[]>();
  for (const r of filtered) {
    if (r.state !== "filtered") continue;
    const because = "because the " + r.by + " filters by " + (r.kind === "address-dependent" ? "address" : "address and port");
    groups.set(because, [...(groups.get(because) ?? []), r]);
  }
  for (const [because, list] of groups) {
    clauses.push(
      clauses.length > 0
        ? "over " + names(list) + " only peers you contacted first can, " + because
        : "only peers you contacted first can reach you over " + names(list) + ", " + because,
    );
  }
  for (const r of unknown) {
    if (r.state === "unknown") clauses.push("whether peers can reach you over IPv" + r.family + " is unknown, " + r.reason);
  }
  if (absent.length > 0) clauses.push("there is no " + names(absent) + " route");
  return capitalized(clauses.join("; "));
}
