// The check's report for the log box: one line per probe with its time, the STUN answers taken apart
// attribute by attribute, then every interface with its addresses and what they are.
import { say_iso, say_size } from "$plinth/index";
import type { Check } from "./check";
import type { MachineInterface } from "./machine";
import type { LocalBinding, Platform, Result } from "./probes";
import { endpoint_text, interface_label } from "./rows";

export type Product = { name: string; platform: Platform };

const name_patterns: ReadonlyArray<[RegExp, string]> = [
  [/^lo\d*$/, "loopback, this machine only"],
  [/^utun\d+$/, "a tunnel, for a VPN or one of macOS's own services"],
  [/^awdl\d+$/, "Apple Wireless Direct Link, for AirDrop and Continuity"],
  [/^llw\d+$/, "low-latency Wi-Fi, beside awdl0"],
  [/^gif\d+$/, "a generic tunnel"],
  [/^stf\d+$/, "a 6to4 tunnel"],
  [/^(docker\d|br-)/, "a Docker bridge"],
  [/^veth/, "one end of a container's link"],
  [/^tailscale\d+$/, "Tailscale"],
  [/^wg\d+$/, "WireGuard"],
];

export function name_explanation(name: string): string {
  return name_patterns.find(([pattern]) => pattern.test(name))?.[1] ?? "";
}

const attributes: Record<number, [string, string]> = {
  0x0001: ["MAPPED-ADDRESS", "the address and port the server saw, unmasked, the 2003 form"],
  0x0008: ["MESSAGE-INTEGRITY", "a keyed hash, for servers that check credentials"],
  0x0009: ["ERROR-CODE", "why the server refused"],
  0x0020: ["XOR-MAPPED-ADDRESS", "the address and port the server saw, masked"],
  0x8022: ["SOFTWARE", "the server's software"],
  0x8023: ["ALTERNATE-SERVER", "another server to ask instead"],
  0x8028: ["FINGERPRINT", "a checksum over the message"],
  0x802b: ["RESPONSE-ORIGIN", "the address the server answered from"],
  0x802c: ["OTHER-ADDRESS", "the server's second address, for NAT behavior tests"],
};

/** Base16 in groups of eight digits. */
export function grouped(base16: string): string {
  return base16.match(/.{1,8}/g)?.join(" ") ?? "";
}

function base16_of(bytes: Uint8Array): string {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

function bytes_of(base16: string): Uint8Array {
  const pairs = base16.match(/[0-9a-f]{2}/gi) ?? [];
  return Uint8Array.from(pairs, (pair) => parseInt(pair, 16));
}

function message_kind(answer: string): string {
  const type = answer.slice(0, 4);
  if (type === "0101") return "binding success";
  if (type === "0111") return "binding error";
  return "type " + type;
}

const utf8 = new TextDecoder("utf-8");

function attribute_value(type: number, value: Uint8Array): string {
  if (type === 0x8022) return utf8.decode(value);
  if (type === 0x0009 && value.length >= 4) {
    return (value[2] & 0x07) * 100 + value[3] + " " + utf8.decode(value.subarray(4));
  }
  return grouped(base16_of(value));
}

/** The answer's attributes, one line each, read from byte 20 while a header's four bytes remain. */
export function attribute_lines(answer: string): string[] {
  const bytes = bytes_of(answer);
  const lines: string[] = [];
  for (let at = 20; at + 4 <= bytes.length; ) {
    const type = (bytes[at] << 8) | bytes[at + 1];
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    const value = bytes.subarray(at + 4, at + 4 + length);
    const [name, note] = attributes[type] ?? ["unknown", "not one this panel knows"];
    lines.push("    0x" + type.toString(16).padStart(4, "0") + " " + name + "  " + attribute_value(type, value) + "  " + note);
    at += 4 + Math.ceil(length / 4) * 4;
  }
  return lines;
}

function stun_details(result: Result): string[] {
  const binding = result.binding;
  if (!binding) return [];
  const lines: string[] = [];
  if (binding.to !== "") {
    const source = result.source;
    const said = !source ? "" : source.success ? "the system says it would send there from " + source.value : source.outcome;
    lines.push("  to " + binding.to + " from port " + binding.local + "; " + said);
  }
  if (binding.answer !== "") {
    lines.push("  answer from " + binding.from + ", " + message_kind(binding.answer) + ": " + grouped(binding.answer));
    lines.push(...attribute_lines(binding.answer));
  }
  return lines;
}

/** What the report says of a name's addresses about DNS64. */
export function dns64_comment(name: string, addresses: readonly string[]): string {
  const any_ipv6 = addresses.some((a) => a.includes(":"));
  if (name.startsWith("ip4.")) return any_ipv6 ? "IPv6 too, made up by DNS64" : "IPv4 only, which keeps its fetch on IPv4";
  if (name.startsWith("ip6.")) {
    return addresses.some((a) => !a.includes(":")) ? "IPv4 too" : "IPv6 only, which keeps its fetch on IPv6";
  }
  return any_ipv6 ? "IPv6 made up by DNS64" : "IPv4 only, so no DNS64 here";
}

function line_count(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? 0 : trimmed.split("\n").length;
}

export function result_text(result: Result): string {
  if (!result.success) return result.outcome;
  switch (result.kind) {
    case "stun": {
      const binding = result.value as LocalBinding;
      const sent = binding.sends > 1 ? ", sent " + binding.sends + " times" : "";
      return endpoint_text(binding.address, binding.port) + ", " + say_size(binding.bytes) + sent;
    }
    case "interfaces": {
      const list = result.value as { addresses: unknown[] }[];
      return list.length + " interfaces, " + list.reduce((sum, entry) => sum + entry.addresses.length, 0) + " addresses";
    }
    case "tool":
      return line_count(String(result.value)) + " lines";
    case "resolve": {
      const addresses = result.value as string[];
      return addresses.join(", ") + "; " + dns64_comment(result.name ?? "", addresses);
    }
    default:
      return String(result.value);
  }
}

function interface_line(entry: MachineInterface): string {
  const parts: string[] = [];
  if (entry.flags.length > 0) parts.push(entry.flags.join(", "));
  if (!entry.port) parts.push(name_explanation(entry.name));
  if (entry.routes.length > 0) parts.push("the default route for " + entry.routes.map((family) => "IPv" + family).join(" and "));
  if (entry.gateways.length > 0) parts.push("gateway " + entry.gateways.join(" and "));
  if (entry.addresses.length === 0) parts.push("no addresses");
  return interface_label(entry) + ": " + parts.filter((part) => part !== "").join("; ");
}

export function report(check: Check, product: Product): string {
  const lines = [say_iso(check.moment) + ", " + product.name + " " + check.version + " on " + product.platform];
  const width = Math.max(0, ...check.results.map((result) => result.asked.length));
  for (const result of check.results) {
    const time = (result.milliseconds + " ms").padStart(7);
    lines.push(result.asked.padEnd(width) + "  " + time + "  " + result_text(result));
    lines.push(...stun_details(result));
  }
  lines.push("");
  const address_width = Math.max(0, ...check.machine.flatMap((entry) => entry.addresses.map((a) => (a.address + "/" + a.prefix).length)));
  for (const entry of check.machine) {
    lines.push(interface_line(entry));
    for (const held of entry.addresses) {
      lines.push("  " + (held.address + "/" + held.prefix).padEnd(address_width) + "  " + held.notes.join(", "));
    }
  }
  return lines.join("\n");
}
