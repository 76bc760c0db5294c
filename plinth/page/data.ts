// Data: an immutable run of bytes and its text forms. Each form is computed on first use and kept;
// every decoder is strict, so a byte string has exactly one accepted text in each form.
import {
  base16_decode, base16_encode, base32_decode, base32_encode,
  base62_decode, base62_encode, base64_decode, base64_encode,
} from "./encodings";
import { check_count } from "./size";

export interface DataSource {
  array?: Uint8Array;
  buffer?: ArrayBuffer;
  text?: string;
  base16?: string;
  base32?: string;
  base62?: string;
  base64?: string;
  random?: number;
}

type Form = "base16" | "base32" | "base62" | "base64";

const codecs: Record<Form, { encode: (bytes: Uint8Array) => string; decode: (text: string) => Uint8Array | undefined }> = {
  base16: { encode: base16_encode, decode: base16_decode },
  base32: { encode: base32_encode, decode: base32_decode },
  base62: { encode: base62_encode, decode: base62_decode },
  base64: { encode: base64_encode, decode: base64_decode },
};

const source_keys = ["array", "buffer", "text", "base16", "base32", "base62", "base64", "random"] as const;
const lone_surrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const random_chunk = 65536; // the most that the platform's random source fills at once

function as_json(value: unknown): string {
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function random_bytes(count: number): Uint8Array {
  const bytes = new Uint8Array(count);
  for (let at = 0; at < count; at += random_chunk) {
    crypto.getRandomValues(bytes.subarray(at, at + random_chunk));
  }
  return bytes;
}

export class Data {
  readonly #bytes: Uint8Array;
  readonly #forms = new Map<"text" | Form, string>();

  /** From the first present of array (used as it is), buffer, text, base16, base32, base62,
   * base64 or random (that many random bytes). */
  constructor(source: DataSource) {
    const from: DataSource = typeof source === "object" && source !== null ? source : {};
    const key = source_keys.find((name) => from[name] !== undefined);
    const takes_one_of = () =>
      new Error(
        "Data takes one of array, buffer, text, base16, base32, base62, base64, or random: " + as_json(source),
      );
    switch (key) {
      case "array":
        if (!(from.array instanceof Uint8Array)) throw takes_one_of();
        this.#bytes = from.array;
        break;
      case "buffer":
        if (!(from.buffer instanceof ArrayBuffer)) throw takes_one_of();
        this.#bytes = new Uint8Array(from.buffer);
        break;
      case "text": {
        const text = from.text;
        if (typeof text !== "string" || lone_surrogate.test(text)) throw new Error("not text: " + as_json(text));
        const normal = text.normalize("NFC");
        this.#bytes = new TextEncoder().encode(normal);
        this.#forms.set("text", normal);
        break;
      }
      case "base16":
      case "base32":
      case "base62":
      case "base64": {
        const text = from[key];
        const bytes = typeof text === "string" ? codecs[key].decode(text) : undefined;
        if (bytes === undefined || codecs[key].encode(bytes) !== text) {
          throw new Error("not " + key + ": " + as_json(text));
        }
        this.#bytes = bytes;
        this.#forms.set(key, text);
        break;
      }
      case "random":
        this.#bytes = random_bytes(check_count(from.random));
        break;
      default:
        throw takes_one_of();
    }
  }

  get [Symbol.toStringTag](): string {
    return "Data";
  }

  get size(): number {
    return this.#bytes.length;
  }

  /** The bytes themselves, not a copy. */
  get array(): Uint8Array {
    return this.#bytes;
  }

  /** The bytes as UTF-8 in Normalization Form C; a byte-order mark is kept as a character. */
  get text(): string {
    let text = this.#forms.get("text");
    if (text === undefined) {
      text = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(this.#bytes);
      if (text.normalize("NFC") !== text) {
        throw new Error("not text in Normalization Form C: " + this.base16);
      }
      this.#forms.set("text", text);
    }
    return text;
  }

  get base16(): string {
    return this.#form("base16");
  }
  get base32(): string {
    return this.#form("base32");
  }
  get base62(): string {
    return this.#form("base62");
  }
  get base64(): string {
    return this.#form("base64");
  }

  #form(form: Form): string {
    let text = this.#forms.get(form);
    if (text === undefined) {
      text = codecs[form].encode(this.#bytes);
      this.#forms.set(form, text);
    }
    return text;
  }

  get(index: number): number {
    if (!Number.isSafeInteger(index) || index < 0 || index >= this.size) {
      throw new Error("no byte " + index + " in " + this.size + " bytes");
    }
    return this.#bytes[index];
  }

  /** The part from start to end (end not included), sharing these bytes. */
  clipView(start: number, end: number): Data {
    this.#check_clip(start, end);
    return new Data({ array: this.#bytes.subarray(start, end) });
  }

  /** The part from start to end (end not included), in bytes of its own. */
  clipCopy(start: number, end: number): Data {
    this.#check_clip(start, end);
    return new Data({ array: this.#bytes.slice(start, end) });
  }

  #check_clip(start: number, end: number): void {
    const fits = Number.isSafeInteger(start) && Number.isSafeInteger(end) && 0 <= start && start <= end && end <= this.size;
    if (!fits) throw new Error("not a clip of " + this.size + " bytes: " + start + " to " + end);
  }
}
