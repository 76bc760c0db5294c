import { describe, expect, it, vi } from "vitest";
import { address_of_endpoint, run_check, split_stun, type Check } from "./check";
import * as laptop from "./fixtures/laptop";
import { recorded_host } from "./fixtures/fake_host";
import { make_probes, no_answer, run_probe, type Probe, type Result } from "./probes";
import { report } from "./report";
import { check_rows } from "./rows";
import { services, use_fake_probe_clock } from "./fixtures/services";

use_fake_probe_clock();

async function laptop_check(): Promise<{ check: Check; asked: string[] }> {
  const { invoke, asked } = recorded_host(laptop.answers);
  const draws = [...laptop.draws];
  const probes = make_probes(invoke, "Linux", services, () => draws.shift()!);
  const running = run_check({ invoke, probes, servers: services.stun, platform: "Linux", moment: laptop.moment, version: "0.1.0" });
  await vi.advanceTimersByTimeAsync(5000);
  return { check: await running, asked };
}

describe("a whole check on recorded answers", () => {
  it("writes the report line by line as the hand-written fixture has it", async () => {
    const { check } = await laptop_check();
    const lines = report(check, { name: "tolvane", platform: "Linux" }).split("\n");
    const expected = laptop.report.replace(/\n$/, "").split("\n");
    for (let i = 0; i < Math.max(lines.length, expected.length); i++) expect(lines[i], "line " + (i + 1)).toBe(expected[i]);
  });

  it("asks every probe at once in order, then the source toward each STUN server that has an address", async () => {
    const { asked } = await laptop_check();
    expect(asked.map((key) => key.split(" ")[0])).toEqual([
      "net_local", "net_get", "net_stun", "net_local", "net_get", "net_stun", "net_interfaces",
      "process_output", "process_output", "process_output", "net_resolve", "net_resolve", "net_resolve",
      "net_local", "net_local",
    ]);
    expect(asked.slice(-2)).toEqual(['net_local {"toward":"198.51.100.10"}', 'net_local {"toward":"198.51.100.20"}']);
  });

  it("fills the rows from it", async () => {
    const { check } = await laptop_check();
    expect(check_rows(check)).toEqual([
      ["Local IPv4 address", "192.168.1.20 on eth0, private"],
      ["Public IPv4 address", "203.0.113.7"],
      ["Public IPv4 over UDP", "203.0.113.7:50000"],
      ["IPv4 mapping", "endpoint-independent, port kept"],
      ["IPv4 gateway", "192.168.1.1 on eth0"],
      ["Local IPv6 address", "none"],
      ["Public IPv6 address", "no answer"],
      ["Public IPv6 over UDP", "none"],
      ["IPv6 mapping", "unknown"],
      ["IPv6 gateway", "none"],
      ["Interfaces", "4, 3 with addresses"],
      ["DNS64", "none"],
      ["Shared address space", "none on the default route, only on tailscale0, a mesh VPN's"],
    ]);
  });
});

function probe(ask: () => Promise<unknown>, read: Probe["read"] = (value) => ({ success: true, value })): Probe {
  return { kind: "route", asked: "route to 192.0.2.1", family: 4, ask, read };
}

const after = <T>(ms: number, value: T, fails = false) =>
  new Promise<T>((done, fail) => setTimeout(() => (fails ? fail(value) : done(value)), ms));

describe("one probe against the page's timer", () => {
  it.each([
    ["a call that never answers", () => new Promise<never>(() => {}), { success: false, outcome: no_answer, milliseconds: 4250 }],
    ["a failure after the 4 s limit, whatever its text", () => after(4100, "timeout: connect", true), { success: false, outcome: no_answer, milliseconds: 4100 }],
    ["a failure just under the limit keeps its text", () => after(3999, "timeout: connect", true), { success: false, outcome: "timeout: connect", milliseconds: 3999 }],
    ["an answer after the page's timer is ignored", () => after(4300, "10.0.0.2"), { success: false, outcome: no_answer, milliseconds: 4250 }],
    ["an answer in time", () => after(12, "10.0.0.2"), { success: true, value: "10.0.0.2", milliseconds: 12 }],
  ])("%s", async (_name, ask, expected) => {
    const running = run_probe(probe(ask));
    await vi.advanceTimersByTimeAsync(5000);
    expect(await running).toEqual({ kind: "route", asked: "route to 192.0.2.1", family: 4, ...expected });
  });

  it("reads answers by their kind: address shapes, the trimmed reflector body, a tool's exit", async () => {
    const { invoke } = recorded_host({
      'net_local {"toward":"192.0.2.1"}': { after: 0, value: "fe80::1" },
      'net_get {"url":"https://ip4.tolvane.example/","limit":100,"seconds":4,"save":null}': { after: 0, value: " <html>" + "x".repeat(80) },
      'net_local {"toward":"2001:db8::1"}': { after: 0, value: "2001:DB8::A" },
      'net_get {"url":"https://ip6.tolvane.example/","limit":100,"seconds":4,"save":null}': { after: 0, error: "the answer ran past 100 bytes" },
      'process_output {"program":"ip","args":["-o","address"]}': { after: 0, value: { code: 255, out: "", err: "\nObject \"adress\" is unknown, try \"ip help\".\nmore\n" } },
      'process_output {"program":"ip","args":["-4","route","show","default"]}': { after: 0, value: { code: 1, out: " first\nsecond", err: "" } },
      'process_output {"program":"ip","args":["-6","route","show","default"]}': { after: 0, value: { code: -1, out: "", err: "" } },
    });
    const probes = make_probes(invoke, "Linux", services).filter((p) => p.kind !== "stun" && p.kind !== "interfaces" && p.kind !== "resolve");
    const running = Promise.all(probes.map((p) => run_probe(p)));
    await vi.advanceTimersByTimeAsync(10);
    const outcomes = (await running).map((r) => (r.success ? r.value : r.outcome));
    expect(outcomes).toEqual([
      "not an IPv4 address: fe80::1",
      "not an IPv4 address: <html>" + "x".repeat(54),
      "2001:DB8::A",
      "the answer ran past 100 bytes",
      'exit 255, Object "adress" is unknown, try "ip help".',
      "exit 1, first",
      "exit -1",
    ]);
  });
});

describe("the probes by platform", () => {
  const never = (() => new Promise(() => {})) as unknown as Parameters<typeof make_probes>[0];
  it.each([
    ["Linux", ["ip -o address", "ip -4 route show default", "ip -6 route show default"]],
    ["macOS", ["/sbin/ifconfig -L", "/sbin/route -n get default", "/sbin/route -n get -inet6 default", "/usr/sbin/networksetup -listallhardwareports"]],
    ["Windows", []],
  ] as const)("on %s the tools are %j, between the interfaces and the names", (platform, tools) => {
    const asked = make_probes(never, platform, services, () => 0.5).map((p) => p.asked);
    expect(asked).toEqual([
      "route to 192.0.2.1", "GET https://ip4.tolvane.example/", "STUN from port 57344",
      "route to 2001:db8::1", "GET https://ip6.tolvane.example/", "STUN from port 57344",
      "list interfaces", ...tools,
      "resolve ipv4only.arpa", "resolve ip4.tolvane.example", "resolve ip6.tolvane.example",
    ]);
  });

  it("draws each STUN probe its own port from 49152 to 65535", () => {
    const draws = [0, 0.99999999];
    const ports = make_probes(never, "Linux", services, () => draws.shift()!).filter((p) => p.kind === "stun").map((p) => p.port);
    expect(ports).toEqual([49152, 65535]);
  });
});

describe("STUN results per server", () => {
  const stun: Result = { kind: "stun", asked: "STUN from port 50000", family: 4, port: 50000, success: true, milliseconds: 4010, value: {} };
  const binding = { server: "a:3478", to: "[2001:db8::9]:3478", address: "", port: 0, sends: 4, bytes: 0, from: "", answer: "" };

  it("fail with no answer when the server's own time reached the limit, else with its error", () => {
    const value = {
      local: 50000,
      servers: [
        { ...binding, milliseconds: 4000, error: "no answer in 4 seconds" },
        { ...binding, server: "b:3478", milliseconds: 12, error: "Connection refused (os error 111)" },
      ],
    };
    const [a, b] = split_stun({ ...stun, value }, ["a:3478", "b:3478"]);
    expect(a).toMatchObject({ asked: "STUN a:3478 from port 50000", success: false, outcome: no_answer, milliseconds: 4000 });
    expect(a.binding).toEqual({ ...value.servers[0], local: 50000 });
    expect(b).toMatchObject({ asked: "STUN b:3478 from port 50000", success: false, outcome: "Connection refused (os error 111)", milliseconds: 12 });
  });

  it("each carry the failure of a probe that failed as a whole", () => {
    const failed: Result = { ...stun, success: false, outcome: "Address already in use (os error 98)", milliseconds: 3 };
    expect(split_stun(failed, ["a:3478", "b:3478"])).toEqual([
      { kind: "stun", asked: "STUN a:3478 from port 50000", family: 4, success: false, outcome: "Address already in use (os error 98)", milliseconds: 3 },
      { kind: "stun", asked: "STUN b:3478 from port 50000", family: 4, success: false, outcome: "Address already in use (os error 98)", milliseconds: 3 },
    ]);
  });

  it.each([
    ["198.51.100.10:3478", "198.51.100.10"],
    ["[2001:db8::9]:3478", "2001:db8::9"],
    ["[::ffff:192.0.2.1]:19302", "::ffff:192.0.2.1"],
  ])("ask the route toward %s as %s", (endpoint, address) => {
    expect(address_of_endpoint(endpoint)).toBe(address);
  });
});
