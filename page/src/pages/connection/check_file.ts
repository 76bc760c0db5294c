// The last check as a file, for bug reports and scripts: what the rows said, every probe with its raw
// answer, and the machine view, in JSON that reads back to the same values.
import { say_iso } from "$plinth/index";
import type { Check } from "./check";
import type { Platform } from "./probes";
import type { Row } from "./rows";

export type CheckFile = {
  product: string;
  version: string;
  platform: Platform;
  moment: number;
  time: string;
  rows: Record<string, string>;
  results: Check["results"];
  nat: Check["nat"];
  machine: Check["machine"];
};

export function check_file(check: Check, rows: readonly Row[], product: string, platform: Platform): CheckFile {
  return {
    product,
    version: check.version,
    platform,
    moment: check.moment,
    time: say_iso(check.moment),
    rows: Object.fromEntries(rows),
    results: check.results,
    nat: check.nat,
    machine: check.machine,
  };
}

export function check_file_text(file: CheckFile): string {
  return JSON.stringify(file, null, 2) + "\n";
}

/** The name the save panel proposes: the product and the check's moment, without the colons that
 * some file systems refuse. */
export function check_file_name(check: Check, product: string): string {
  return product + "-check-" + say_iso(check.moment).replace(/:/g, "") + ".json";
}
