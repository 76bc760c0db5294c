import { describe, expect, it, vi } from "vitest";
import { run_check, type Check } from "./check";
import { check_file, check_file_name, check_file_text } from "./check_file";
import * as laptop from "./fixtures/laptop";
import { recorded_host } from "./fixtures/fake_host";
import { make_nat_probes } from "./nat_probes";
import { nat_rows } from "./nat_rows";
import { make_probes } from "./probes";
import { check_rows } from "./rows";
import { services, use_fake_probe_clock } from "./fixtures/services";

use_fake_probe_clock();

async function laptop_check(): Promise<Check> {
  const { invoke } = recorded_host(laptop.answers);
  const draws = [...laptop.draws];
  const probes = make_probes(invoke, "Linux", services, () => draws.shift()!);
  const nat_probes = make_nat_probes(invoke, "Linux", services);
  const running = run_check({ invoke, probes, nat_probes, servers: services.stun, platform: "Linux", moment: laptop.moment, version: "0.1.0" });
  await vi.advanceTimersByTimeAsync(5000);
  return running;
}

describe("the check as a file", () => {
  it("reads back to the same rows, probes with their raw answers, and machine view", async () => {
    const check = await laptop_check();
    const rows = [...check_rows(check), ...nat_rows(check)];
    const file = check_file(check, rows, "tolvane", "Linux");
    const read = JSON.parse(check_file_text(file));
    expect(read).toEqual(file);
    expect(Object.keys(read)).toEqual(["product", "version", "platform", "moment", "time", "rows", "results", "nat", "machine"]);
    expect(Object.entries(read.rows)).toEqual(rows);
    expect(read.time).toBe("2026-10-22T18:30:05Z");
    // Every probe's answer as the host gave it: the STUN datagram, the router's SOAP answer.
    expect(read.results.find((r: { kind: string }) => r.kind === "stun").binding.answer).toMatch(/^010100242112a442/);
    expect(read.nat.find((r: { kind: string }) => r.kind === "upnp").value.answer).toBe((laptop.answers['net_upnp {"seconds":4}']!.value as { answer: string }).answer);
    expect(read.nat.map((r: { kind: string }) => r.kind)).toEqual(["filtering", "hairpin", "filtering", "hairpin", "upnp", "natpmp"]);
  });

  it("is proposed under the product's name and the check's moment, without colons", async () => {
    const check = await laptop_check();
    expect(check_file_name(check, "tolvane")).toBe("tolvane-check-2026-10-22T183005Z.json");
  });
});
