import { describe, expect, it } from "vitest";
import type { Interface } from "../../host/net";
import container_addresses from "./fixtures/container-ip-address.txt?raw";
import container_route4 from "./fixtures/container-route4.txt?raw";
import container_route6 from "./fixtures/container-route6.txt?raw";
import newer_addresses from "./fixtures/newer-ip-address.txt?raw";
import { lifetime_text, make_machine } from "./machine";
import type { Result } from "./probes";
import { check_rows } from "./rows";

const bare = (address: string, prefix: number) => ({ address, prefix, flags: [], valid: null, preferred: null });

function tool(name: "addresses" | "gateway4" | "gateway6" | "ports", out: string): Result {
  return { kind: "tool", asked: name, tool: name, success: true, value: out, milliseconds: 1 };
}

function listing(interfaces: Interface[]): Result {
  return { kind: "interfaces", asked: "list interfaces", success: true, value: interfaces, milliseconds: 1 };
}

function route(family: 4 | 6, address: string): Result {
  return { kind: "route", asked: "route", family, success: true, value: address, milliseconds: 1 };
}

function reflect(family: 4 | 6, address: string): Result {
  return { kind: "reflect", asked: "GET", family, success: true, value: address, milliseconds: 1 };
}

describe("the machine view on Linux", () => {
  it("reads this build machine's recorded ip outputs", () => {
    const interfaces: Interface[] = [
      { name: "lo", description: "", index: 1, flags: ["up", "running", "loopback"], gateways: [], addresses: [bare("127.0.0.1", 8), bare("::1", 128)] },
      {
        name: "eth0", description: "", index: 4, flags: ["up", "running", "broadcast", "multicast"], gateways: [],
        addresses: [bare("192.0.2.2", 24), bare("fd00::2", 64), bare("fe80::fc:ff:fe00:1", 64)],
      },
    ];
    const results = [
      route(4, "192.0.2.2"), route(6, "fd00::2"), listing(interfaces),
      tool("addresses", container_addresses), tool("gateway4", container_route4), tool("gateway6", container_route6),
    ];
    const machine = make_machine(results, "Linux");
    expect(machine[1]).toEqual({
      name: "eth0",
      port: "",
      flags: ["up", "running", "broadcast", "multicast"],
      routes: [4, 6],
      gateways: ["192.0.2.1", "fd00::1"],
      addresses: [
        { address: "192.0.2.2", family: 4, prefix: 24, shared: false, kinds: ["documentation"], notes: ["documentation", "the source toward the internet"] },
        { address: "fd00::2", family: 6, prefix: 64, shared: false, kinds: ["unique local", "nodad"], notes: ["unique local, private to this network", "nodad", "the source toward the internet"] },
        { address: "fe80::fc:ff:fe00:1", family: 6, prefix: 64, shared: false, kinds: ["link-local"], notes: ["link-local, this link only"] },
      ],
    });
    expect(check_rows({ moment: 0, version: "0.1.0", results, machine, nat: [] }).filter(([key]) => key.endsWith("gateway"))).toEqual([
      ["IPv4 gateway", "192.0.2.1 on eth0"],
      ["IPv6 gateway", "fd00::1 on eth0"],
    ]);
  });

  it("turns address flags and lifetimes into notes", () => {
    const addresses = [
      "2: wlp3s0    inet 10.0.0.5/24 brd 10.0.0.255 scope global dynamic noprefixroute wlp3s0\\       valid_lft 3599sec preferred_lft 3599sec",
      "2: wlp3s0    inet6 2a02:8071:5e1:0a00:0000:0000:0000:0099/64 scope global temporary deprecated dynamic \\       valid_lft 600000sec preferred_lft 0sec",
      "2: wlp3s0    inet6 2a02:8071:5e1:a00::7/64 scope global dynamic mngtmpaddr noprefixroute \\       valid_lft 7200sec preferred_lft 3600sec",
      "2: wlp3s0    inet6 2a02:8071:5e1:a00::8/64 scope global dadfailed tentative \\       valid_lft forever preferred_lft forever",
      "2: wlp3s0    inet6 fe80::1/64 scope link stable-privacy \\       valid_lft forever preferred_lft forever",
      "3: wg0    inet 100.64.0.9/32 scope global wg0\\       valid_lft forever preferred_lft forever",
    ].join("\n");
    const interfaces: Interface[] = [
      {
        name: "wlp3s0", description: "", index: 2, flags: ["up"], gateways: [],
        addresses: [
          bare("10.0.0.5", 24), bare("2a02:8071:5e1:a00::99", 64), bare("2a02:8071:5e1:a00::7", 64),
          bare("2a02:8071:5e1:a00::8", 64), bare("fe80::1", 64),
          // The host's own lifetimes win over the tool's.
          { address: "fe80::2", prefix: 64, flags: ["tentative"], valid: 59, preferred: 4294967295 },
        ],
      },
      { name: "wg0", description: "", index: 3, flags: ["up"], gateways: ["10.64.0.1"], addresses: [bare("100.64.0.9", 32)] },
    ];
    const machine = make_machine(
      [route(4, "10.0.0.5"), reflect(6, "2a02:8071:5e1:a00::7"), listing(interfaces), tool("addresses", addresses)],
      "Linux",
    );
    expect(machine[0].addresses.map((a) => a.notes.join(", "))).toEqual([
      "private, preferred 59 minutes, valid 59 minutes, the source toward the internet",
      "global, temporary, deprecated, kept for connections already open, preferred 0 seconds, valid 6 days",
      "global, stable, the one temporary addresses are made beside, preferred 1 hour, valid 2 hours, the reflector saw this one",
      "global, a duplicate, unused, still being checked for a duplicate",
      "link-local, this link only, stable, made from the network and a secret",
      "link-local, this link only, still being checked for a duplicate, preferred always, valid 59 seconds",
    ]);
    expect(machine[0].addresses[1].kinds).toEqual(["global", "temporary", "deprecated"]);
    expect(machine[1]).toMatchObject({ routes: [], gateways: ["10.64.0.1"] });
    expect(machine[1].addresses[0]).toMatchObject({ shared: true, notes: ["shared address space", "a mesh VPN's, like Tailscale's"] });
  });

  // iproute2 6.3 (Debian 13) prints the address's protocol, a name or a number, as "proto" and one
  // word after the flags and before the label.
  it("reads newer ip's lines, whose protocol is not one of the address's kinds", () => {
    const interfaces: Interface[] = [
      { name: "lo", description: "", index: 1, flags: ["up", "loopback"], gateways: [], addresses: [bare("127.0.0.1", 8), bare("::1", 128)] },
      {
        name: "enp1s0", description: "", index: 2, flags: ["up"], gateways: [],
        addresses: [
          bare("192.168.1.20", 24), bare("192.168.1.21", 24), bare("2a02:8071:5e1:a00:8d3c:2f1b:77e0:9b1", 64),
          bare("2a02:8071:5e1:a00:21e:6ff:fe45:1a2b", 64), bare("fd00::20", 64), bare("fd00::21", 64), bare("fd00::22", 64),
          bare("fe80::21e:6ff:fe45:1a2b", 64),
        ],
      },
      { name: "wg0", description: "", index: 3, flags: ["up"], gateways: [], addresses: [bare("10.8.0.2", 24)] },
    ];
    const machine = make_machine([listing(interfaces), tool("addresses", newer_addresses)], "Linux");
    expect(machine.flatMap((i) => i.addresses.map((a) => [a.address, a.notes.join(", ")]))).toEqual([
      ["127.0.0.1", "loopback, this machine only"],
      ["::1", "loopback, this machine only"],
      ["192.168.1.20", "private, preferred 23 hours, valid 23 hours"],
      ["192.168.1.21", "private, secondary"],
      ["2a02:8071:5e1:a00:8d3c:2f1b:77e0:9b1", "global, temporary, preferred 3 hours, valid 23 hours"],
      ["2a02:8071:5e1:a00:21e:6ff:fe45:1a2b", "global, stable, the one temporary addresses are made beside, preferred 3 hours, valid 23 hours"],
      ["fd00::20", "unique local, private to this network"],
      ["fd00::21", "unique local, private to this network"],
      ["fd00::22", "unique local, private to this network, nodad"],
      ["fe80::21e:6ff:fe45:1a2b", "link-local, this link only"],
      ["10.8.0.2", "private"],
    ]);
  });

  it("is empty when the interface list failed, and the rows that need it say unknown", () => {
    const failed: Result = { kind: "interfaces", asked: "list interfaces", success: false, outcome: "boom", milliseconds: 1 };
    const results = [route(4, "10.0.0.5"), reflect(4, "203.0.113.7"), failed, tool("gateway4", "default via 10.0.0.1 dev eth0")];
    const machine = make_machine(results, "Linux");
    expect(machine).toEqual([]);
    const rows = new Map(check_rows({ moment: 0, version: "", results, machine, nat: [] }));
    expect([rows.get("Local IPv4 address"), rows.get("Public IPv4 address"), rows.get("IPv4 gateway"), rows.get("Interfaces"), rows.get("Shared address space")]).toEqual([
      "10.0.0.5", "203.0.113.7", "unknown", "unknown", "unknown",
    ]);
  });
});

describe("the machine view on macOS", () => {
  it("takes status words, inet6 flags and lifetimes, hardware ports and gateways from the tools", () => {
    const ifconfig = [
      "lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384",
      "\tinet6 ::1 prefixlen 128",
      "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500",
      "\tinet6 fe80::1c:aa%en0 prefixlen 64 secured scopeid 0xe",
      "\tinet 192.168.1.20 netmask 0xffffff00 broadcast 192.168.1.255",
      "\tinet6 2a02:8071:5e1:a00::7 prefixlen 64 autoconf secured pltime 3600 vltime 7200",
      "\tinet6 2a02:8071:5e1:a00::8 prefixlen 64 autoconf temporary pltime infty vltime infty",
      "\tstatus: active",
    ].join("\n");
    const ports = "\nHardware Port: Wi-Fi\nDevice: en0\nEthernet Address: 3c:22:fb:00:00:01\n\nHardware Port: Thunderbolt Bridge\nDevice: bridge0\n";
    const gateway6 = "   route to: default\ndestination: default\n    gateway: fe80::1%en0\n  interface: en0\n";
    const interfaces: Interface[] = [
      {
        name: "en0", description: "", index: 14, flags: ["up", "running", "broadcast", "multicast"], gateways: [],
        addresses: [bare("fe80::1c:aa", 64), bare("192.168.1.20", 24), bare("2a02:8071:5e1:a00::7", 64), bare("2a02:8071:5e1:a00::8", 64)],
      },
    ];
    const [en0] = make_machine(
      [route(4, "192.168.1.20"), listing(interfaces), tool("addresses", ifconfig), tool("ports", ports), tool("gateway6", gateway6)],
      "macOS",
    );
    expect(en0).toMatchObject({ port: "Wi-Fi", flags: ["up", "running", "broadcast", "multicast", "active"], routes: [4], gateways: ["fe80::1"] });
    expect(en0.addresses.map((a) => a.notes.join(", "))).toEqual([
      "link-local, this link only, stable, made from the network and a secret",
      "private, the source toward the internet",
      "global, stable, made from the network and a secret, preferred 1 hour, valid 2 hours",
      "global, temporary",
    ]);
  });
});

describe("lifetime texts", () => {
  it.each([
    ["forever", "always"],
    [0, "0 seconds"],
    [59, "59 seconds"],
    [60, "1 minute"],
    [3599, "59 minutes"],
    [3600, "1 hour"],
    [86399, "23 hours"],
    [86400, "1 day"],
    [2 * 86400 + 5, "2 days"],
  ] as const)("%s is %s", (lifetime, text) => {
    expect(lifetime_text(lifetime)).toBe(text);
  });
});
