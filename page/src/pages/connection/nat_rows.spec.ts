import { describe, expect, it, vi } from "vitest";
import { run_check } from "./check";
import * as laptop from "./fixtures/laptop";
import { recorded_host } from "./fixtures/fake_host";
import { make_nat_probes } from "./nat_probes";
import { nat_keys, nat_rows } from "./nat_rows";
import { make_probes } from "./probes";
import { services, use_fake_probe_clock } from "./fixtures/services";

use_fake_probe_clock();

describe("the rows after the page's own", () => {
  it("are empty before the first check, the verdict first", () => {
    expect(nat_rows(null)).toEqual(nat_keys.map((key) => [key, ""]));
    expect(nat_keys).toEqual(["Can peers reach me?", "IPv4 filtering", "IPv4 hairpinning", "IPv6 filtering", "IPv6 hairpinning", "Router", "Double NAT"]);
  });

  it("read the laptop's recorded answers, and name a family without a route as none", async () => {
    const { invoke, asked } = recorded_host(laptop.answers);
    const draws = [...laptop.draws];
    const probes = make_probes(invoke, "Linux", services, () => draws.shift()!);
    const nat_probes = make_nat_probes(invoke, "Linux", services);
    const running = run_check({ invoke, probes, nat_probes, servers: services.stun, platform: "Linux", moment: laptop.moment, version: "0.1.0" });
    await vi.advanceTimersByTimeAsync(5000);
    expect(nat_rows(await running)).toEqual([
      ["Can peers reach me?", "Only peers you contacted first can reach you over IPv4, because the NAT filters by address and port; there is no IPv6 route"],
      ["IPv4 filtering", "address-and-port-dependent, so only the address and port you sent to may answer"],
      ["IPv4 hairpinning", "no, peers on your network cannot reach you at your public address"],
      ["IPv6 filtering", "none, there is no IPv6 route"],
      ["IPv6 hairpinning", "none, there is no IPv6 route"],
      ["Router", "external address 203.0.113.7 by UPnP and NAT-PMP"],
      ["Double NAT", "no, the router's external address is the public one"],
    ]);
    // The deeper probes start after the page's fourteen, the gateway asked again for NAT-PMP.
    expect(asked.slice(13, 19).map((key) => key.split(" ")[0])).toEqual([
      "net_stun_filtering", "net_stun_hairpin", "net_stun_filtering", "net_stun_hairpin", "net_upnp", "process_output",
    ]);
    expect(asked).toContain('net_natpmp {"gateway":"192.168.1.1","seconds":4}');
  });
});
