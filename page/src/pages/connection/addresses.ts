// Address texts as the check reads them: their shape, their comparison, their kind, and the NAT64
// prefix an IPv6 answer may carry.

export type Family = 4 | 6;

const ipv4_shape = /^\d{1,3}(\.\d{1,3}){3}$/;
const ipv6_shape = /^[0-9a-f]*:[0-9a-f:.]*$/i;

export function has_shape(text: string, family: Family): boolean {
  return (family === 4 ? ipv4_shape : ipv6_shape).test(text);
}

export function family_of(address: string): Family {
  return address.includes(":") ? 6 : 4;
}

function ipv4_numbers(text: string): number[] | null {
  if (!ipv4_shape.test(text)) return null;
  const numbers = text.split(".").map(Number);
  return numbers.every((n) => n <= 255) ? numbers : null;
}

/** The eight 16-bit groups of an IPv6 text ("::" filled with zero groups, a dotted IPv4 tail as two
 * groups, a zone dropped), or null when the text is not an IPv6 address. */
export function ipv6_groups(text: string): number[] | null {
  let body = text.split("%")[0];
  const tail: number[] = [];
  const dotted = body.match(/^(.*:)(\d{1,3}(?:\.\d{1,3}){3})$/);
  if (dotted) {
    const four = ipv4_numbers(dotted[2]);
    if (!four) return null;
    tail.push((four[0] << 8) | four[1], (four[2] << 8) | four[3]);
    body = dotted[1].endsWith("::") ? dotted[1] : dotted[1].slice(0, -1);
  }
  const halves = body.split("::");
  if (halves.length > 2) return null;
  const read = (part: string): number[] | null => {
    if (part === "") return [];
    const groups = part.split(":");
    if (!groups.every((g) => /^[0-9a-f]{1,4}$/i.test(g))) return null;
    return groups.map((g) => parseInt(g, 16));
  };
  const head = read(halves[0]);
  const rest = halves.length === 2 ? read(halves[1]) : [];
  if (!head || !rest) return null;
  const given = head.length + rest.length + tail.length;
  if (halves.length === 2 ? given > 7 : given !== 8) return null;
  const zeros = new Array(8 - given).fill(0);
  return [...head, ...zeros, ...rest, ...tail];
}

/** Both texts name one address: equal after expanding IPv6 groups (IPv4 texts as they are). */
export function same_address(a: string, b: string): boolean {
  if (a === "" || b === "") return false;
  if (a.includes(":") !== b.includes(":")) return false;
  if (!a.includes(":")) return a === b;
  const x = ipv6_groups(a);
  const y = ipv6_groups(b);
  if (!x || !y) return a === b;
  return x.every((group, i) => group === y[i]);
}

/** The same endpoint address: equal IPv4 texts, or IPv6 addresses in one /64, where a host's
 * temporary addresses change after the prefix while its network stays. */
export function same_endpoint(a: string, b: string, family: Family): boolean {
  if (family === 4) return a !== "" && a === b;
  const x = ipv6_groups(a);
  const y = ipv6_groups(b);
  if (!x || !y) return false;
  return x.slice(0, 4).every((group, i) => group === y[i]);
}

/** One text per address whatever form a tool or libtorrent printed it in. */
export function canonical_address(address: string): string {
  const groups = address.includes(":") ? ipv6_groups(address) : null;
  return groups ? compressed(groups) : address;
}

/** Lower-case groups without leading zeros, the longest run of two or more zero groups (the first
 * on a tie) written as "::". */
export function compressed(groups: readonly number[]): string {
  let best = -1;
  let best_length = 1;
  for (let i = 0; i < groups.length; ) {
    if (groups[i] !== 0) {
      i++;
      continue;
    }
    let j = i;
    while (j < groups.length && groups[j] === 0) j++;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j;
  }
  const hex = (part: readonly number[]) => part.map((g) => g.toString(16)).join(":");
  if (best < 0) return hex(groups);
  return hex(groups.slice(0, best)) + "::" + hex(groups.slice(best + best_length));
}

const ipv4_kinds: ReadonlyArray<[(n: number[]) => boolean, string]> = [
  [([a]) => a === 127, "loopback, this machine only"],
  [([a, b]) => a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168), "private"],
  [([a, b]) => a === 100 && b >= 64 && b <= 127, "shared address space"],
  [([a, b]) => a === 169 && b === 254, "link-local, made up when no DHCP server answered"],
  [([a, b, c]) => a === 192 && b === 0 && c === 0, "set aside for protocols, like DS-Lite"],
  [
    ([a, b, c]) => (a === 192 && b === 0 && c === 2) || (a === 198 && b === 51 && c === 100) || (a === 203 && b === 0 && c === 113),
    "documentation",
  ],
  [([a]) => a >= 224 && a <= 239, "multicast"],
  [([a]) => a === 0 || a >= 240, "reserved"],
];

const ipv6_kinds: ReadonlyArray<[(g: number[]) => boolean, string]> = [
  [(g) => g.slice(0, 7).every((x) => x === 0) && g[7] === 1, "loopback, this machine only"],
  [(g) => (g[0] & 0xffc0) === 0xfe80, "link-local, this link only"],
  [(g) => (g[0] & 0xfe00) === 0xfc00, "unique local, private to this network"],
  [(g) => g[0] === 0x64 && g[1] === 0xff9b, "NAT64's well-known prefix"],
  [(g) => g[0] === 0x2001 && g[1] === 0, "Teredo, a tunnel through IPv4"],
  [(g) => g[0] === 0x2001 && g[1] === 0xdb8, "documentation"],
  [(g) => g[0] === 0x2002, "6to4, a tunnel through IPv4"],
  [(g) => (g[0] & 0xff00) === 0xff00, "multicast"],
  [(g) => (g[0] & 0xe000) === 0x2000, "global"],
];

export const shared_kind = "shared address space";

/** What an address is for, first match of its family's table; "reserved" when it does not read. */
export function address_kind(address: string): string {
  if (address.includes(":")) {
    const groups = ipv6_groups(address);
    if (!groups) return "reserved";
    return ipv6_kinds.find(([test]) => test(groups))?.[1] ?? "reserved";
  }
  const numbers = ipv4_numbers(address);
  if (!numbers) return "reserved";
  return ipv4_kinds.find(([test]) => test(numbers))?.[1] ?? "public";
}

function bytes_of(groups: readonly number[]): number[] {
  return groups.flatMap((g) => [g >> 8, g & 0xff]);
}

function groups_of(bytes: readonly number[]): number[] {
  return Array.from({ length: 8 }, (_, i) => (bytes[2 * i] << 8) | bytes[2 * i + 1]);
}

const nat64_lengths = [96, 64, 56, 48, 40, 32] as const;

/** The NAT64 prefix (RFC 6052) that made an IPv6 answer for ipv4only.arpa: the length at which the
 * embedded IPv4 address (byte 8 skipped) is 192.0.0.170 or .171, as the compressed prefix, "/" and the
 * length; "unknown" when no length fits. */
export function nat64_prefix(address: string): string {
  const groups = ipv6_groups(address);
  if (!groups) return "unknown";
  const bytes = bytes_of(groups);
  for (const length of nat64_lengths) {
    const embedded: number[] = [];
    for (let at = length / 8; embedded.length < 4; at++) {
      if (at !== 8) embedded.push(bytes[at]);
    }
    const [a, b, c, d] = embedded;
    if (a === 192 && b === 0 && c === 0 && (d === 170 || d === 171)) {
      const prefix = bytes.map((byte, i) => (i < length / 8 ? byte : 0));
      return compressed(groups_of(prefix)) + "/" + length;
    }
  }
  return "unknown";
}
