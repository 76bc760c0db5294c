import { describe, expect, it } from "vitest";
import type { Binding, Interface } from "../../host/net";
import type { Check } from "./check";
import { make_machine } from "./machine";
import { no_answer, type Result } from "./probes";
import { verdict } from "./verdict";

type State = "open" | "address" | "address and port" | "no second address" | "silent" | "no route";

const with_other = "010100182112a442000000000000000000000000802c000800010d97c612000b";
const without_other = "010100002112a442000000000000000000000000";
const silent_test = { address: "", port: 0, from: "", answer: "", error: "no answer in 4 seconds" };

function binding(fields: Partial<Binding>): Binding {
  return { server: "s:3478", to: "198.18.0.10:3478", address: "198.18.1.2", port: 1, milliseconds: 1, sends: 1, bytes: 24, from: "198.18.0.10:3478", answer: with_other, error: "", ...fields };
}

const mapped = { 4: "198.18.1.2", 6: "3fff:0:0:200::10" } as const;

// What each state's tests answered: the server's answers as they came, its second address included.
function results_for(family: 4 | 6, state: State): Result[] {
  const route: Result =
    state === "no route"
      ? { kind: "route", asked: "route", family, success: false, outcome: "Network is unreachable (os error 101)", milliseconds: 1 }
      : { kind: "route", asked: "route", family, success: true, value: "192.168.1.10", milliseconds: 1 };
  const tests: Record<State, Partial<Binding>[]> = {
    open: [{}, { from: "198.18.0.11:3479" }, { from: "198.18.0.10:3479" }],
    address: [{}, silent_test, { from: "198.18.0.10:3479" }],
    "address and port": [{}, silent_test, silent_test],
    "no second address": [{ answer: without_other }, { error: "the server answered error 420" }, { error: "the server answered error 420" }],
    silent: [silent_test, silent_test, silent_test],
    "no route": [{ error: "Network is unreachable (os error 101)" }, silent_test, silent_test],
  };
  const servers = tests[state].map((fields) => binding({ address: mapped[family], ...fields }));
  return [route, { kind: "filtering", asked: "filtering", family, success: true, value: { local: 1, servers }, milliseconds: 4000 }];
}

// `own6`: the IPv6 mapping is this machine's own address, as without a NAT.
function check(v4: State, v6: State, own6 = true): Check {
  const r4 = results_for(4, v4);
  const r6 = results_for(6, v6);
  const eth0: Interface = {
    name: "eth0", description: "", index: 2, flags: ["up"], gateways: [],
    addresses: own6 ? [{ address: mapped[6], prefix: 64, flags: [], valid: null, preferred: null }] : [],
  };
  const listing: Result = { kind: "interfaces", asked: "list interfaces", success: true, value: [eth0], milliseconds: 1 };
  return { moment: 0, version: "", results: [r4[0], r6[0]], machine: make_machine([listing], "Linux"), nat: [r4[1], r6[1]] };
}

describe("the verdict", () => {
  it.each([
    // The example the line is modelled on: IPv6 without a NAT or firewall, IPv4 behind a home router.
    ["address and port", "open", "Peers can reach you over IPv6; over IPv4 only peers you contacted first can, because the NAT filters by address and port"],
    ["open", "open", "Peers can reach you over IPv4 and IPv6"],
    ["address and port", "no route", "Only peers you contacted first can reach you over IPv4, because the NAT filters by address and port; there is no IPv6 route"],
    ["address", "address and port", "Only peers you contacted first can reach you over IPv4, because the NAT filters by address; over IPv6 only peers you contacted first can, because the firewall filters by address and port"],
    ["no route", "open", "Peers can reach you over IPv6; there is no IPv4 route"],
    ["silent", "no route", "Whether peers can reach you over IPv4 is unknown, the server did not answer; there is no IPv6 route"],
    ["no second address", "no second address", "Whether peers can reach you over IPv4 is unknown, the server offers no second address; whether peers can reach you over IPv6 is unknown, the server offers no second address"],
    ["no route", "no route", "No, there is no IPv4 or IPv6 route"],
  ] as const)("IPv4 %s, IPv6 %s", (v4, v6, line) => {
    expect(verdict(check(v4, v6))).toBe(line);
  });

  it("names the NAT for a family filtered alike behind one", () => {
    expect(verdict(check("address and port", "address and port", false))).toBe(
      "Only peers you contacted first can reach you over IPv4 and IPv6, because the NAT filters by address and port",
    );
  });

  it("takes a route probe that ran out of time for no proof that the family is missing", () => {
    const checked = check("address and port", "silent");
    checked.results[1] = { kind: "route", asked: "route", family: 6, success: false, outcome: no_answer, milliseconds: 4250 };
    expect(verdict(checked)).toBe(
      "Only peers you contacted first can reach you over IPv4, because the NAT filters by address and port; whether peers can reach you over IPv6 is unknown, the server did not answer",
    );
  });
});
