import { describe, expect, it } from "vitest";
import type { Interface } from "../../host/net";
import type { Check } from "./check";
import { make_machine } from "./machine";
import { no_answer, type Result } from "./probes";
import { check_keys, check_rows } from "./rows";

type Mapped = { address: string; port: number } | "silent";

const bare = (address: string, prefix: number) => ({ address, prefix, flags: [], valid: null, preferred: null });

function stun(family: 4 | 6, local: number, ...servers: Mapped[]): Result[] {
  return servers.map((mapped, i) => {
    const binding = {
      server: "s" + i + ":3478", to: "", address: "", port: 0, milliseconds: 4000, sends: 4, bytes: 0, from: "", answer: "", error: no_answer, local,
      ...(mapped === "silent" ? {} : { ...mapped, milliseconds: 30, sends: 1, bytes: 32, error: "" }),
    };
    const base = { kind: "stun" as const, asked: "STUN s" + i, family, milliseconds: binding.milliseconds, binding };
    return mapped === "silent" ? { ...base, success: false, outcome: no_answer } : { ...base, success: true, value: binding };
  });
}

const reflect = (family: 4 | 6, address: string): Result => ({ kind: "reflect", asked: "GET", family, success: true, value: address, milliseconds: 90 });
const route = (family: 4 | 6, address: string): Result => ({ kind: "route", asked: "route", family, success: true, value: address, milliseconds: 1 });
const resolved = (addresses: string[]): Result => ({ kind: "resolve", asked: "resolve ipv4only.arpa", name: "ipv4only.arpa", success: true, value: addresses, milliseconds: 5 });
const listing = (interfaces: Interface[]): Result => ({ kind: "interfaces", asked: "list interfaces", success: true, value: interfaces, milliseconds: 1 });

function rows_of(results: Result[]): Map<string, string> {
  const check: Check = { moment: 0, version: "0.1.0", results, machine: make_machine(results, "Linux"), nat: [] };
  return new Map(check_rows(check));
}

describe("the check rows", () => {
  it("are all empty before the first check, in the page's order", () => {
    expect(check_rows(null)).toEqual(check_keys.map((key) => [key, ""]));
    expect(check_keys).toEqual([
      "Local IPv4 address", "Public IPv4 address", "Public IPv4 over UDP", "IPv4 mapping", "IPv4 gateway",
      "Local IPv6 address", "Public IPv6 address", "Public IPv6 over UDP", "IPv6 mapping", "IPv6 gateway",
      "Interfaces", "DNS64", "Shared address space",
    ]);
  });

  it.each([
    ["both servers see the local port", 4, 50000, [{ address: "203.0.113.7", port: 50000 }, { address: "203.0.113.7", port: 50000 }], "203.0.113.7", "203.0.113.7:50000", "endpoint-independent, port kept"],
    ["both see one other port", 4, 50000, [{ address: "203.0.113.7", port: 1024 }, { address: "203.0.113.7", port: 1024 }], "203.0.113.7", "203.0.113.7:1024", "endpoint-independent"],
    ["each sees another port", 4, 50000, [{ address: "203.0.113.7", port: 1024 }, { address: "203.0.113.7", port: 1025 }], "203.0.113.7", "203.0.113.7:1024", "endpoint-dependent"],
    ["each sees another address", 4, 50000, [{ address: "203.0.113.7", port: 50000 }, { address: "203.0.113.8", port: 50000 }], "203.0.113.7", "203.0.113.7:50000", "endpoint-dependent"],
    ["HTTPS leaves from another address", 4, 50000, [{ address: "203.0.113.7", port: 50000 }, { address: "203.0.113.7", port: 50000 }], "198.51.100.1", "203.0.113.7:50000, but HTTPS came from 198.51.100.1", "endpoint-independent, port kept"],
    ["one server is silent", 4, 50000, [{ address: "203.0.113.7", port: 50000 }, "silent"], "203.0.113.7", "203.0.113.7:50000", "unknown"],
    ["the first server is silent", 4, 50000, ["silent", { address: "203.0.113.7", port: 50000 }], "203.0.113.7", "no answer", "unknown"],
    ["IPv6 temporary addresses in one /64", 6, 61000, [{ address: "2a02:8071:5e1:a00::1", port: 61000 }, { address: "2a02:8071:5e1:a00:8d3c::2", port: 61000 }], "2a02:8071:5e1:a00::99", "[2a02:8071:5e1:a00::1]:61000", "endpoint-independent, port kept"],
    ["IPv6 in two /64s", 6, 61000, [{ address: "2a02:8071:5e1:a00::1", port: 61000 }, { address: "2a02:8071:5e1:a01::1", port: 61000 }], "2a02:8071:5e1:a01::1", "[2a02:8071:5e1:a00::1]:61000, but HTTPS came from 2a02:8071:5e1:a01::1", "endpoint-dependent"],
  ] as const)("over UDP and mapping when %s", (_name, family, local, servers, reflected, udp, mapping) => {
    const rows = rows_of([reflect(family, reflected), ...stun(family, local, ...(servers as unknown as Mapped[]))]);
    expect([rows.get("Public IPv" + family + " over UDP"), rows.get("IPv" + family + " mapping")]).toEqual([udp, mapping]);
  });

  it("name the interface and kinds of an address the machine holds, and the gateway or its absence", () => {
    const interfaces: Interface[] = [
      { name: "eth0", description: "Intel I219-V", index: 2, flags: ["up"], gateways: [], addresses: [bare("192.168.1.20", 24), bare("2a02:8071:5e1:a00::7", 64)] },
    ];
    const addresses = "2: eth0    inet6 2a02:8071:5e1:a00::7/64 scope global temporary dynamic \\       valid_lft 100sec preferred_lft 50sec";
    const tool: Result = { kind: "tool", asked: "ip -o address", tool: "addresses", success: true, value: addresses, milliseconds: 1 };
    const rows = rows_of([route(4, "192.168.1.20"), route(6, "2a02:8071:5e1:a00::7"), reflect(6, "2a02:8071:5e1:a00:0::7"), listing(interfaces), tool]);
    expect(rows.get("Local IPv4 address")).toBe("192.168.1.20 on eth0 (Intel I219-V), private");
    expect(rows.get("Local IPv6 address")).toBe("2a02:8071:5e1:a00::7 on eth0 (Intel I219-V), global, temporary");
    expect(rows.get("Public IPv6 address")).toBe("2a02:8071:5e1:a00:0::7, this machine's own, global, temporary");
    expect(rows.get("IPv4 gateway")).toBe("none named, the route goes through eth0 (Intel I219-V)");
    expect(rows.get("Interfaces")).toBe("1, 1 with addresses");
  });

  it("tell a failure from no answer", () => {
    const failed = (family: 4 | 6, outcome: string): Result => ({ kind: "route", asked: "route", family, success: false, outcome, milliseconds: 1 });
    const rows = rows_of([failed(4, no_answer), failed(6, "Network is unreachable (os error 101)")]);
    expect([rows.get("Local IPv4 address"), rows.get("Local IPv6 address")]).toEqual(["no answer", "none"]);
  });

  it.each([
    [["192.0.0.170", "192.0.0.171"], "none"],
    [["192.0.0.170", "192.0.0.171", "64:ff9b::c000:aa", "64:ff9b::c000:ab"], "yes, NAT64 prefix 64:ff9b::/96"],
    [["64:ff9b::c000:aa", "2001:db8:122:344:c0:0:aa00:0"], "yes, NAT64 prefix 64:ff9b::/96 and 2001:db8:122:344::/64"],
    [["2001:db8::1"], "yes, NAT64 prefix unknown"],
  ])("DNS64 for the answers %j is %s", (addresses, row) => {
    expect(rows_of([resolved(addresses)]).get("DNS64")).toBe(row);
  });

  it("DNS64 is unknown when ipv4only.arpa did not resolve", () => {
    const failed: Result = { kind: "resolve", asked: "resolve ipv4only.arpa", name: "ipv4only.arpa", success: false, outcome: "failed to lookup address information: Name or service not known", milliseconds: 5 };
    expect(rows_of([failed]).get("DNS64")).toBe("unknown");
  });

  it("find shared address space on the default route's interface, else elsewhere, else none", () => {
    const on_route: Interface[] = [
      { name: "wwan0", description: "", index: 2, flags: ["up"], gateways: [], addresses: [bare("100.64.0.1", 10)] },
      { name: "tailscale0", description: "", index: 3, flags: ["up"], gateways: [], addresses: [bare("100.100.1.2", 32)] },
    ];
    expect(rows_of([route(4, "100.64.0.1"), listing(on_route)]).get("Shared address space")).toBe("100.64.0.1 on wwan0, so carrier-grade NAT is likely");
    expect(rows_of([route(4, "10.0.0.2"), listing(on_route)]).get("Shared address space")).toBe("none on the default route, only on wwan0 and tailscale0, a mesh VPN's");
    const plain: Interface[] = [{ name: "eth0", description: "", index: 2, flags: ["up"], gateways: [], addresses: [bare("10.0.0.2", 8)] }];
    expect(rows_of([route(4, "10.0.0.2"), listing(plain)]).get("Shared address space")).toBe("none");
  });
});
