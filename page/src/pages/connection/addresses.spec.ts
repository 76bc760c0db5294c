import { describe, expect, it } from "vitest";
import { address_kind, compressed, has_shape, ipv6_groups, nat64_prefix, same_address, same_endpoint } from "./addresses";

describe("address texts", () => {
  it.each([
    ["192.168.1.20", 4, true],
    ["1.2.3", 4, false],
    ["192.168.1.20 ", 4, false],
    ["::1", 6, true],
    ["2001:DB8::a", 6, true],
    ["::ffff:192.0.2.1", 6, true],
    ["fe80::1%eth0", 6, false],
    ["192.0.2.1", 6, false],
  ] as const)("%s has the IPv%i shape: %s", (text, family, shaped) => {
    expect(has_shape(text, family)).toBe(shaped);
  });

  it("expands IPv6 texts to eight groups, or refuses them", () => {
    expect(ipv6_groups("2001:db8::1")).toEqual([0x2001, 0xdb8, 0, 0, 0, 0, 0, 1]);
    expect(ipv6_groups("::ffff:192.0.2.1")).toEqual([0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201]);
    expect(ipv6_groups("64:ff9b::192.0.0.170")).toEqual([0x64, 0xff9b, 0, 0, 0, 0, 0xc000, 0xaa]);
    expect(ipv6_groups("::")).toEqual([0, 0, 0, 0, 0, 0, 0, 0]);
    for (const bad of ["1::2::3", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "12345::", "::1.2.3.256"]) expect(ipv6_groups(bad), bad).toBeNull();
  });

  it.each([
    ["2001:db8::1", "2001:0DB8:0:0:0:0:0:1", true],
    ["::ffff:192.0.2.1", "::ffff:c000:201", true],
    ["10.0.0.1", "10.0.0.1", true],
    ["10.0.0.1", "010.0.0.1", false],
    ["", "", false],
    ["::1", "0.0.0.1", false],
  ])("%s and %s are the same address: %s", (a, b, same) => {
    expect(same_address(a, b)).toBe(same);
  });

  it("counts IPv6 addresses in one /64 as one endpoint address, IPv4 only when equal", () => {
    expect(same_endpoint("2a02:8071:5e1:a00::1", "2a02:8071:5e1:a00:8d3c:2f1b:77e0:9b1", 6)).toBe(true);
    expect(same_endpoint("2a02:8071:5e1:a00::1", "2a02:8071:5e1:a01::1", 6)).toBe(false);
    expect(same_endpoint("203.0.113.7", "203.0.113.7", 4)).toBe(true);
    expect(same_endpoint("203.0.113.7", "203.0.113.8", 4)).toBe(false);
  });

  it("compresses the longest run of zero groups, the first on a tie, and never a single one", () => {
    expect(compressed([0x2001, 0xdb8, 0, 0, 1, 0, 0, 1])).toBe("2001:db8::1:0:0:1");
    expect(compressed([0x2001, 0xdb8, 0, 1, 0, 0, 0, 1])).toBe("2001:db8:0:1::1");
    expect(compressed([0x2001, 0xdb8, 0, 1, 1, 1, 1, 1])).toBe("2001:db8:0:1:1:1:1:1");
    expect(compressed([0, 0, 0, 0, 0, 0, 0, 0])).toBe("::");
    expect(compressed([0xfe80, 0, 0, 0, 0, 0, 0, 0])).toBe("fe80::");
  });
});

describe("address kinds", () => {
  it.each([
    ["127.0.0.1", "loopback, this machine only"],
    ["10.1.2.3", "private"],
    ["172.16.0.1", "private"],
    ["172.31.255.255", "private"],
    ["172.32.0.1", "public"],
    ["192.168.0.1", "private"],
    ["100.64.0.1", "shared address space"],
    ["100.127.255.254", "shared address space"],
    ["100.128.0.1", "public"],
    ["169.254.3.4", "link-local, made up when no DHCP server answered"],
    ["192.0.0.170", "set aside for protocols, like DS-Lite"],
    ["192.0.2.1", "documentation"],
    ["198.51.100.4", "documentation"],
    ["203.0.113.7", "documentation"],
    ["224.0.0.251", "multicast"],
    ["239.255.255.250", "multicast"],
    ["0.0.0.0", "reserved"],
    ["240.0.0.1", "reserved"],
    ["8.8.8.8", "public"],
    ["::1", "loopback, this machine only"],
    ["fe80::1", "link-local, this link only"],
    ["febf::1", "link-local, this link only"],
    ["fd00::2", "unique local, private to this network"],
    ["64:ff9b::c000:aa", "NAT64's well-known prefix"],
    ["2001:0:4136:e378::1", "Teredo, a tunnel through IPv4"],
    ["2001:db8::1", "documentation"],
    ["2002:c000:201::1", "6to4, a tunnel through IPv4"],
    ["ff02::1", "multicast"],
    ["2a02:8071:5e1:a00::1", "global"],
    ["::", "reserved"],
  ])("%s is %s", (address, kind) => {
    expect(address_kind(address)).toBe(kind);
  });
});

describe("the NAT64 prefix of an ipv4only.arpa answer", () => {
  // 192.0.0.170 and .171 embedded as RFC 6052 places them at each prefix length (byte 8 left out).
  it.each([
    ["64:ff9b::c000:aa", "64:ff9b::/96"],
    ["64:ff9b::192.0.0.171", "64:ff9b::/96"],
    ["2001:db8:122:344::c000:aa", "2001:db8:122:344::/96"],
    ["2001:db8:122:344:c0:0:aa00:0", "2001:db8:122:344::/64"],
    ["2001:db8:122:3c0:0:aa::", "2001:db8:122:300::/56"],
    ["2001:db8:122:c000:0:ab00::", "2001:db8:122::/48"],
    ["2001:db8:1c0:0:aa::", "2001:db8:100::/40"],
    ["2001:db8:c000:aa::", "2001:db8::/32"],
    ["2001:db8:122:344::c000:2", "unknown"],
    ["not an address", "unknown"],
  ])("%s gives %s", (address, prefix) => {
    expect(nat64_prefix(address)).toBe(prefix);
  });
});
