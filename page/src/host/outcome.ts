// The page's result of a step that can fail: a value, or one line of text that says what went wrong.
// A failed host command's text is kept unchanged; it is what the host said.
export type Outcome<T> = { ok: true; value: T } | { ok: false; outcome: string };

export function succeeded<T>(value: T): Outcome<T> {
  return { ok: true, value };
}

export function failed<T = never>(outcome: string): Outcome<T> {
  return { ok: false, outcome };
}

// The host rejects with its error text; anything else thrown is turned into its message.
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
