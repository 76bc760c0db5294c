// The rows beyond the page's own, after them: the verdict first, then how the NAT filters and whether
// it hairpins over each family, then the router's own view and whether a second NAT stands behind it.
import { filtering_text, find_behavior, read_filtering, read_hairpin } from "./behavior";
import type { Check } from "./check";
import { double_nat_row, router_row } from "./router";
import type { Row } from "./rows";
import { unrouted, verdict } from "./verdict";

export const verdict_key = "Can peers reach me?";

export const nat_keys: readonly string[] = [
  verdict_key,
  ...[4, 6].flatMap((n) => ["IPv" + n + " filtering", "IPv" + n + " hairpinning"]),
  "Router",
  "Double NAT",
];

/** The rows in order; every value empty before the first check. */
export function nat_rows(check: Check | null): Row[] {
  if (!check) return nat_keys.map((key) => [key, ""] as const);
  const values = [
    verdict(check),
    // Without a route of the family its tests only say that they could not be sent.
    ...([4, 6] as const).flatMap((family) =>
      unrouted(check, family)
        ? ["none, there is no IPv" + family + " route", "none, there is no IPv" + family + " route"]
        : [
            filtering_text(read_filtering(find_behavior(check.nat, "filtering", family))),
            read_hairpin(find_behavior(check.nat, "hairpin", family), check.machine).text,
          ],
    ),
    router_row(check.nat),
    double_nat_row(check),
  ];
  return nat_keys.map((key, i) => [key, values[i]] as const);
}
