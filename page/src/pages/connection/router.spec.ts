import { describe, expect, it } from "vitest";
import type { NatPmp, Upnp } from "../../host/net";
import type { Check } from "./check";
import { no_answer, type Result } from "./probes";
import { double_nat_row, router_row } from "./router";

const upnp_empty: Upnp = { devices: [], location: "", description: "", service: "", control: "", answer: "", address: "", milliseconds: 2001, error: "" };
const natpmp_empty: NatPmp = { to: "192.168.1.1:5351", sends: 1, milliseconds: 2, bytes: 0, from: "", answer: "", address: "", error: "" };

const upnp = (fields: Partial<Upnp>): Result => ({ kind: "upnp", asked: "UPnP", success: true, value: { ...upnp_empty, ...fields }, milliseconds: 2001 });
const natpmp = (fields: Partial<NatPmp>): Result => ({ kind: "natpmp", asked: "NAT-PMP", success: true, value: { ...natpmp_empty, ...fields }, milliseconds: 3 });
const says = (address: string) => [upnp({ address }), natpmp({ address, bytes: 12 })];
const reflected = (address: string): Result => ({ kind: "reflect", asked: "GET", family: 4, success: true, value: address, milliseconds: 90 });

function check(nat: Result[], results: Result[] = [reflected("198.18.1.2")]): Check {
  return { moment: 0, version: "0.1.0", results, machine: [], nat };
}

describe("the router row", () => {
  it.each([
    ["both name one address", says("198.18.1.2"), "external address 198.18.1.2 by UPnP and NAT-PMP"],
    ["they name two", [upnp({ address: "198.18.1.2" }), natpmp({ address: "198.18.1.3" })], "UPnP: external address 198.18.1.2; NAT-PMP: external address 198.18.1.3"],
    [
      "neither answers",
      [upnp({ error: "no answer to the UPnP search" }), natpmp({ error: "no answer in 4 seconds", sends: 5 })],
      "UPnP: no answer; NAT-PMP: no answer",
    ],
    [
      "the router has no NAT-PMP, and names no address by UPnP",
      [upnp({ address: "0.0.0.0" }), natpmp({ error: "Connection refused (os error 111)" })],
      "UPnP: names no external address; NAT-PMP: refused",
    ],
    [
      "the router speaks PCP, and refuses GetExternalIPAddress",
      [upnp({ error: "the router answered UPnP error 501, Action Failed" }), natpmp({ error: "the router answers in PCP, which names its external address only with a mapping" })],
      "UPnP: UPnP error 501, Action Failed; NAT-PMP: the router answers in PCP, which names its external address only with a mapping",
    ],
    [
      "the probes themselves failed",
      [{ kind: "upnp", asked: "", success: false, outcome: no_answer, milliseconds: 4250 }, { kind: "natpmp", asked: "", success: false, outcome: "no IPv4 gateway to ask", milliseconds: 4 }] as Result[],
      "UPnP: no answer; NAT-PMP: no IPv4 gateway to ask",
    ],
    [
      "the router answers but names no address",
      [upnp({ error: "the answer names no external address" }), natpmp({ error: "the router answered result code 3 (network failure)" })],
      "UPnP: names no external address; NAT-PMP: result code 3 (network failure)",
    ],
  ])("when %s", (_what, nat, row) => {
    expect(router_row(nat)).toBe(row);
  });
});

describe("the double NAT row", () => {
  it.each([
    ["the router's address is the public one", check(says("198.18.1.2")), "no, the router's external address is the public one"],
    ["it is a carrier's", check(says("100.64.0.10")), "yes, a carrier's NAT is beyond the router, whose external address 100.64.0.10 is in the shared address space"],
    ["it is private", check(says("10.0.0.2")), "yes, another NAT is beyond the router, whose external address 10.0.0.2 is private"],
    ["it is public but not what the reflector saw", check(says("198.19.0.9")), "yes, another NAT is beyond the router, whose external address 198.19.0.9 is not the public address 198.18.1.2"],
    ["it is link-local", check(says("169.254.0.1")), "yes, another NAT is beyond the router, whose external address 169.254.0.1 is not public (link-local, made up when no DHCP server answered)"],
    ["only NAT-PMP names it", check([upnp({ error: "no answer to the UPnP search" }), natpmp({ address: "100.64.0.10" })]), "yes, a carrier's NAT is beyond the router, whose external address 100.64.0.10 is in the shared address space"],
    // miniupnpd behind a carrier's NAT: an empty address by UPnP, network failure by NAT-PMP.
    [
      "the router answers but names none",
      check([upnp({ error: "the answer names no external address" }), natpmp({ error: "the router answered result code 3 (network failure)" })]),
      "likely, the router answers but names no external address, as routers do whose own is not public",
    ],
    ["the router names none and nothing public was seen", check([upnp({ address: "0.0.0.0" })], []), "unknown, the router names no external address"],
    ["no router answers", check([upnp({ error: "no answer to the UPnP search" }), natpmp({ error: "Connection refused (os error 111)" })]), "unknown, the router names no external address"],
    ["nothing public was seen", check(says("198.19.0.9"), []), "unknown, no public address to compare the router's 198.19.0.9 with"],
  ])("when %s", (_what, checked, row) => {
    expect(double_nat_row(checked)).toBe(row);
  });

  it("compares with the first STUN server's address when the reflector failed", () => {
    const stun: Result = { kind: "stun", asked: "STUN", family: 4, success: true, value: { address: "198.18.1.2", port: 1 }, milliseconds: 3 };
    const failed: Result = { kind: "reflect", asked: "GET", family: 4, success: false, outcome: no_answer, milliseconds: 4000 };
    expect(double_nat_row(check(says("198.18.1.2"), [failed, stun]))).toBe("no, the router's external address is the public one");
  });
});
