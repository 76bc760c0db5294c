import { describe, expect, it } from "vitest";
import type { Binding, Hairpin, Interface } from "../../host/net";
import { filtering_text, read_filtering, read_hairpin } from "./behavior";
import { make_machine } from "./machine";
import { no_answer, type Result } from "./probes";
import { other_address } from "./stun_message";

// coturn's answers on loopback with RFC 5780 on (127.0.0.1 and 127.0.0.2, ports 3478 and 3479), and
// with it off, where it names no second address and refuses CHANGE-REQUEST.
const with_5780 =
  "010100482112a442095dce0046c414b8a10b9eba0020000800019fad5e12a443000100080001bebf7f000001802b000800010d967f000001802c000800010d977f00000280220014436f7475726e2d342e362e312027476f72737427";
const without_5780 =
  "0101003c2112a442aba81b83cee2d37b12a114dd002000080001a5ed5e12a44300010008000184ff7f000001802b000800010d967f00000180220014436f7475726e2d342e362e312027476f72737427";

const silent = { address: "", port: 0, bytes: 0, from: "", answer: "", milliseconds: 4001, sends: 4, error: "no answer in 4 seconds" };

function test(fields: Partial<Binding>): Binding {
  return {
    server: "stun.example:3478", to: "127.0.0.1:3478", address: "127.0.0.1", port: 48831, milliseconds: 1, sends: 1, bytes: 84,
    from: "127.0.0.1:3478", answer: with_5780, error: "", ...fields,
  };
}

function filtering(plain: Partial<Binding>, both: Partial<Binding>, port: Partial<Binding>): Result {
  return { kind: "filtering", asked: "IPv4 filtering", family: 4, success: true, value: { local: 48831, servers: [test(plain), test(both), test(port)] }, milliseconds: 4002 };
}

describe("the server's second address", () => {
  it.each([
    ["coturn with RFC 5780", with_5780, { address: "127.0.0.2", port: 3479 }],
    ["coturn without", without_5780, null],
    ["an answer cut inside OTHER-ADDRESS", with_5780.slice(0, 128), null],
    ["IPv6", "010100182112a442000000000000000000000000802c001400020d9720010db8000000000000000000000011", { address: "2001:db8::11", port: 3479 }],
  ])("in %s", (_what, answer, other) => {
    expect(other_address(answer)).toEqual(other);
  });
});

describe("the filtering row", () => {
  it.each([
    ["every test answered from where it asked", filtering({}, { from: "127.0.0.2:3479" }, { from: "127.0.0.1:3479" }), "endpoint-independent, so anyone may send to your mapping"],
    ["only the other port's answer came in", filtering({}, silent, { from: "127.0.0.1:3479" }), "address-dependent, so only addresses you sent to may answer"],
    ["only the plain answer came in", filtering({}, silent, silent), "address-and-port-dependent, so only the address and port you sent to may answer"],
    [
      "the server offers no second address",
      filtering({ answer: without_5780 }, { error: "the server answered error 420", answer: "0111", address: "" }, { error: "the server answered error 420", answer: "0111", address: "" }),
      "unknown, the server offers no second address",
    ],
    ["the server answered the change from its first address", filtering({}, { from: "127.0.0.1:3478" }, { from: "127.0.0.1:3479" }), "unknown, the server did not answer from its second address"],
    ["the other port's answer came from elsewhere", filtering({}, silent, { from: "127.0.0.2:3479" }), "unknown, the server did not answer from its other port"],
    ["the change was refused", filtering({}, { error: "the server answered error 420", address: "" }, silent), "unknown, the server answered error 420"],
    ["the plain test went unanswered", filtering(silent, silent, silent), "unknown, the server did not answer"],
    ["the server has no address of the family", filtering({ ...silent, error: "stun.example:3478 has no IPv6 address", sends: 0 }, silent, silent), "unknown, stun.example:3478 has no IPv6 address"],
    ["the probe outlived the page's timer", { kind: "filtering", asked: "", family: 4, success: false, outcome: no_answer, milliseconds: 4250 } as Result, "unknown, the server did not answer"],
    ["the host could not bind", { kind: "filtering", asked: "", family: 4, success: false, outcome: "Address already in use (os error 98)", milliseconds: 1 } as Result, "unknown, Address already in use (os error 98)"],
  ])("when %s", (_what, result, row) => {
    expect(filtering_text(read_filtering(result))).toBe(row);
  });

  it("compares IPv6 answers' sources as addresses, not as texts", () => {
    const other6 = "010100182112a442000000000000000000000000802c001400020d9720010db8000000000000000000000011";
    const result = filtering({ answer: other6, from: "[2001:db8::10]:3478" }, { from: "[2001:db8:0:0::11]:3479" }, silent);
    expect(read_filtering(result).kind).toBe("endpoint-independent");
  });
});

describe("the hairpinning row", () => {
  const eth0: Interface = { name: "eth0", description: "", index: 2, flags: ["up"], gateways: [], addresses: [{ address: "192.168.1.10", prefix: 24, flags: [], valid: null, preferred: null }] };
  const listing: Result = { kind: "interfaces", asked: "list interfaces", success: true, value: [eth0], milliseconds: 1 };
  const machine = make_machine([listing], "Linux");
  const mapped = test({ address: "198.18.1.2", port: 40000, from: "198.18.0.10:3478" });
  const hairpin = (fields: Partial<Hairpin>): Result => ({
    kind: "hairpin", asked: "IPv4 hairpinning", family: 4, success: true, milliseconds: 20,
    value: { local: 40000, binding: mapped, to: "198.18.1.2:40000", sends: 1, milliseconds: 20, arrived: false, from: "", answer: "", error: "", ...fields },
  });

  it.each([
    ["the request came back", hairpin({ arrived: true, from: "192.168.1.10:51000", answer: "000100002112a442" + "00".repeat(12) }), "yes, peers on your network can reach you at your public address"],
    ["nothing came back", hairpin({ sends: 4, milliseconds: 4000 }), "no, peers on your network cannot reach you at your public address"],
    ["the mapping is this machine's own address", hairpin({ binding: { ...mapped, address: "192.168.1.10" }, arrived: true }), "not needed, the public address is this machine's own"],
    ["the server gave no mapping", hairpin({ binding: test(silent), to: "", sends: 0 }), "unknown, the server did not answer"],
    ["the second socket could not send", hairpin({ error: "Network is unreachable (os error 101)" }), "unknown, Network is unreachable (os error 101)"],
  ])("when %s", (_what, result, row) => {
    expect(read_hairpin(result, machine).text).toBe(row);
  });
});
