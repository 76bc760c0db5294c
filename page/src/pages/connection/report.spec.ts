import { describe, expect, it } from "vitest";
import { appended, page_text } from "./logbox";
import { attribute_lines, dns64_comment, name_explanation } from "./report";

describe("report pieces", () => {
  it("takes an error answer's attributes apart: the code and reason, a short attribute, padding", () => {
    // ERROR-CODE class 4 number 20 "Unknown Attribute" (17 bytes, padded), then MAPPED-ADDRESS cut to 2 bytes.
    const reason = Array.from(new TextEncoder().encode("Unknown Attribute"), (b) => b.toString(16).padStart(2, "0")).join("");
    const answer = "0111" + "0024" + "2112a442" + "000102030405060708090a0b" + "0009" + "0015" + "00000414" + reason + "000000" + "0001" + "0002" + "00010000";
    expect(attribute_lines(answer)).toEqual([
      "    0x0009 ERROR-CODE  420 Unknown Attribute  why the server refused",
      "    0x0001 MAPPED-ADDRESS  0001  the address and port the server saw, unmasked, the 2003 form",
    ]);
    expect(attribute_lines("0101000c2112a442000102030405060708090a0b" + "802c0008c6336401")).toEqual([
      "    0x802c OTHER-ADDRESS  c6336401  the server's second address, for NAT behavior tests",
    ]);
  });

  it.each([
    ["lo", "loopback, this machine only"],
    ["lo0", "loopback, this machine only"],
    ["utun3", "a tunnel, for a VPN or one of macOS's own services"],
    ["utun", ""],
    ["awdl0", "Apple Wireless Direct Link, for AirDrop and Continuity"],
    ["llw0", "low-latency Wi-Fi, beside awdl0"],
    ["gif0", "a generic tunnel"],
    ["stf0", "a 6to4 tunnel"],
    ["docker0", "a Docker bridge"],
    ["br-5f2a9c", "a Docker bridge"],
    ["veth1a2b3c", "one end of a container's link"],
    ["tailscale0", "Tailscale"],
    ["wg0", "WireGuard"],
    ["eth0", ""],
  ])("explains the interface name %s as %j", (name, text) => {
    expect(name_explanation(name)).toBe(text);
  });

  it.each([
    ["ipv4only.arpa", ["192.0.0.170", "64:ff9b::c000:aa"], "IPv6 made up by DNS64"],
    ["ipv4only.arpa", ["192.0.0.170"], "IPv4 only, so no DNS64 here"],
    ["ip4.tolvane.example", ["198.51.100.4", "64:ff9b::c633:6404"], "IPv6 too, made up by DNS64"],
    ["ip4.tolvane.example", ["198.51.100.4"], "IPv4 only, which keeps its fetch on IPv4"],
    ["ip6.tolvane.example", ["2001:db8::6", "198.51.100.6"], "IPv4 too"],
    ["ip6.tolvane.example", ["2001:db8::6"], "IPv6 only, which keeps its fetch on IPv6"],
  ])("comments on %s answering %j: %s", (name, addresses, comment) => {
    expect(dns64_comment(name, addresses)).toBe(comment);
  });
});

describe("the log box", () => {
  it("sets check reports apart with a blank line and session entries with a line feed", () => {
    let text = appended("", null, "started", "session");
    text = appended(text, "session", "joined", "session");
    text = appended(text, "session", "REPORT", "run");
    text = appended(text, "run", "REPORT 2", "run");
    text = appended(text, "run", "stopped", "session");
    expect(text).toBe("started\njoined\n\nREPORT\n\nREPORT 2\n\nstopped");
    expect(appended("", null, "REPORT", "run")).toBe("REPORT");
  });

  it("gives the page text as rows, a blank line and the log", () => {
    expect(page_text([["DNS64", "none"], ["Torrent file", ""]], "line 1\nline 2")).toBe("DNS64: none\nTorrent file: \n\nline 1\nline 2");
  });
});
