// Bin: a byte buffer of fixed capacity that fills from the front, for building a message a byte or
// a Data at a time without growing arrays.
import { Data } from "./data";
import { check_count } from "./size";

export class Bin {
  readonly #buffer: Uint8Array;
  #size = 0;

  constructor(capacity: number) {
    this.#buffer = new Uint8Array(check_count(capacity));
  }

  get [Symbol.toStringTag](): string {
    return "Bin";
  }

  get capacity(): number {
    return this.#buffer.length;
  }

  get size(): number {
    return this.#size;
  }

  /** Adds one byte (a whole number from 0 to 255) or all the bytes of a Data. */
  add(item: number | Data): void {
    if (typeof item === "number") {
      if (!Number.isInteger(item) || item < 0 || item > 255) throw new Error("not a byte: " + String(item));
      if (this.#size === this.capacity) throw new Error("a Bin of " + this.capacity + " bytes is full");
      this.#buffer[this.#size++] = item;
    } else if (item instanceof Data) {
      if (item.size > this.capacity - this.#size) {
        throw new Error(
          "a Bin of " + this.capacity + " bytes holding " + this.#size + " can't take " + item.size + " more",
        );
      }
      this.#buffer.set(item.array, this.#size);
      this.#size += item.size;
    } else {
      throw new Error("a Bin takes a byte or a Data: " + String(item));
    }
  }

  /** The filled part, sharing the buffer. */
  get array(): Uint8Array {
    return this.#buffer.subarray(0, this.#size);
  }

  /** A Data over the filled part, sharing the buffer too. */
  get data(): Data {
    return new Data({ array: this.array });
  }
}
