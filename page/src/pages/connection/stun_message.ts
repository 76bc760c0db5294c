// A STUN answer kept as base16, read for what the NAT behaviour tests need: its attributes, and the
// server's second address (OTHER-ADDRESS, RFC 5780), which is sent unmasked in MAPPED-ADDRESS's form.

export type Attribute = { type: number; value: Uint8Array };

export const other_address_type = 0x802c;

function bytes_of(base16: string): Uint8Array {
  const pairs = base16.match(/[0-9a-f]{2}/gi) ?? [];
  return Uint8Array.from(pairs, (pair) => parseInt(pair, 16));
}

/** The attributes from byte 20 on, while a whole header remains; a value cut short by the end of the
 * answer is left out. */
export function attributes_of(answer: string): Attribute[] {
  const bytes = bytes_of(answer);
  const found: Attribute[] = [];
  for (let at = 20; at + 4 <= bytes.length; ) {
    const type = (bytes[at] << 8) | bytes[at + 1];
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (at + 4 + length > bytes.length) break;
    found.push({ type, value: bytes.subarray(at + 4, at + 4 + length) });
    at += 4 + Math.ceil(length / 4) * 4;
  }
  return found;
}

export type Endpoint = { address: string; port: number };

function ipv6_text(bytes: Uint8Array): string {
  const groups = Array.from({ length: 8 }, (_, i) => (bytes[2 * i] << 8) | bytes[2 * i + 1]);
  // The longest run of two or more zero groups, the first on a tie, becomes "::".
  let best = -1;
  let best_length = 1;
  for (let i = 0; i < 8; ) {
    let j = i;
    while (j < 8 && groups[j] === 0) j++;
    if (j - i > best_length) [best, best_length] = [i, j - i];
    i = j > i ? j : i + 1;
  }
  const hex = groups.map((g) => g.toString(16));
  if (best < 0) return hex.join(":");
  return hex.slice(0, best).join(":") + "::" + hex.slice(best + best_length).join(":");
}

/** An address attribute in MAPPED-ADDRESS's form: a byte set aside, the family (1 for IPv4, 2 for
 * IPv6), the port and the address. Null when the value is not one. */
export function endpoint_of(value: Uint8Array): Endpoint | null {
  if (value.length < 4) return null;
  const port = (value[2] << 8) | value[3];
  if (value[1] === 1 && value.length >= 8) return { address: Array.from(value.subarray(4, 8)).join("."), port };
  if (value[1] === 2 && value.length >= 20) return { address: ipv6_text(value.subarray(4, 20)), port };
  return null;
}

/** The server's second address, as its answer names it; null when it names none. */
export function other_address(answer: string): Endpoint | null {
  const attribute = attributes_of(answer).find((a) => a.type === other_address_type);
  return attribute ? endpoint_of(attribute.value) : null;
}
