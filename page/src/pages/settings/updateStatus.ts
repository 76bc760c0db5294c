// The words under the update button when there is nothing to fetch by hand: what the last check
// found, or how long ago it ran.
import { parse_short, say_ago, say_date } from "$plinth/index";
import type { Sidecar } from "../../stores/updateLogic";

export function update_status(name: string, found: Sidecar | null, installing: boolean, last: string, now: number): string {
  if (found !== null) return `${name} ${found.version} released ${say_date(found.tick)}${installing ? ", Downloading..." : ""}`;
  const checked = parse_short(last);
  if (checked === false) return "";
  return `Last checked ${say_ago(now - checked)}`;
}
