// Sizes in binary units: the table other modules write their limits in, and the size text for people.

/** Bytes per unit. */
export const size_units = Object.freeze({
  b: 1,
  kb: 1024,
  mb: 1048576,
  gb: 1073741824,
  tb: 1099511627776,
  pb: 1125899906842624,
});

/** A safe integer that is at least 0. */
export function is_count(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0;
}

export function check_count(value: unknown): number {
  if (!is_count(value)) throw new Error("not a count: " + String(value));
  return value;
}

const size_text_units = [" KB", " MB", " GB", " TB", " PB", " EB", " ZB", " YB"];

/** At most four digits, always rounded down: 1 byte, 9999 bytes, 9 KB, 8191 TB. */
export function say_size(bytes: number): string {
  let amount = check_count(bytes);
  if (amount <= 9999) return amount + (amount === 1 ? " byte" : " bytes");
  for (const unit of size_text_units) {
    amount = Math.floor(amount / 1024);
    if (amount <= 9999) return amount + unit;
  }
  // A safe integer is below 2^53, which fits in TB; the loop always answers.
  return amount + size_text_units[size_text_units.length - 1];
}
