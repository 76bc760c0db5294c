// The text forms of bytes. Each decoder answers undefined for a text it cannot read; Data then checks
// that encoding the bytes again gives back the very text, so each byte string has one accepted text.

const hex_digits = "0123456789abcdef";

export function base16_encode(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += hex_digits[byte >> 4] + hex_digits[byte & 15];
  return text;
}

export function base16_decode(text: string): Uint8Array | undefined {
  if (text.length % 2 !== 0) return undefined;
  const bytes = new Uint8Array(text.length / 2);
  for (let i = 0; i < bytes.length; i++) {
    const pair = text.slice(2 * i, 2 * i + 2);
    if (!/^[0-9a-fA-F]{2}$/.test(pair)) return undefined;
    bytes[i] = parseInt(pair, 16);
  }
  return bytes;
}

const base32_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

export function base32_encode(bytes: Uint8Array): string {
  let text = "";
  let held = 0;
  let bits = 0;
  for (const byte of bytes) {
    held = (held << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text += base32_alphabet[(held >> bits) & 31];
    }
    held &= (1 << bits) - 1;
  }
  // The last group of fewer than five bits is filled with zero bits; no padding.
  if (bits > 0) text += base32_alphabet[(held << (5 - bits)) & 31];
  return text;
}

export function base32_decode(text: string): Uint8Array | undefined {
  const bytes: number[] = [];
  let held = 0;
  let bits = 0;
  for (const character of text) {
    const value = base32_alphabet.indexOf(character);
    if (value < 0) return undefined;
    held = (held << 5) | value;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.push((held >> bits) & 255);
    }
    held &= (1 << bits) - 1;
  }
  return Uint8Array.from(bytes);
}

const base62_alphabet = "1023456789ABCDEFIGHJKLMNOPQRSTUVjWXYZabcdefghkmnlopqrstuvwxyzi";
const base62_last = base62_alphabet.length - 1;

function bit_at(bytes: Uint8Array, index: number): number {
  return index < bytes.length * 8 ? (bytes[index >> 3] >> (7 - (index & 7))) & 1 : 0;
}

// Six bits at a time from the front; the values 61, 62 and 63 all write the last digit, which
// stands for four one-bits, so the position moves on only four bits after it.
export function base62_encode(bytes: Uint8Array): string {
  const end = bytes.length * 8;
  let text = "";
  let at = 0;
  while (at < end) {
    let value = 0;
    for (let i = 0; i < 6; i++) value = (value << 1) | bit_at(bytes, at + i);
    if (value < base62_last) {
      text += base62_alphabet[value];
      at += 6;
    } else {
      text += base62_alphabet[base62_last];
      at += 4;
    }
  }
  return text;
}

export function base62_decode(text: string): Uint8Array | undefined {
  const bytes: number[] = [];
  let held = 0;
  let bits = 0;
  for (const character of text) {
    const value = base62_alphabet.indexOf(character);
    if (value < 0) return undefined;
    if (value === base62_last) {
      held = (held << 4) | 0b1111;
      bits += 4;
    } else {
      held = (held << 6) | value;
      bits += 6;
    }
    if (bits >= 8) {
      bits -= 8;
      bytes.push((held >> bits) & 255);
    }
    held &= (1 << bits) - 1;
  }
  return Uint8Array.from(bytes);
}

// The platform's base64 works on binary strings; building one in chunks keeps each
// String.fromCharCode call well inside the engine's limit on arguments.
export function base64_encode(bytes: Uint8Array): string {
  let binary = "";
  for (let at = 0; at < bytes.length; at += 8192) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 8192));
  }
  return btoa(binary);
}

export function base64_decode(text: string): Uint8Array | undefined {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return undefined;
  }
  return Uint8Array.from(binary, (character) => character.charCodeAt(0));
}
