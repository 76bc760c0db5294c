// Handing the page text to the host's stick file at most once a second: a change starts a one-second
// timer unless one is waiting, and the timer hands over the text as it is when it fires.
export class StickTimer {
  #waiting = false;
  readonly #read: () => string;
  readonly #hand: (text: string) => void;
  readonly #after: (milliseconds: number, fire: () => void) => void;

  constructor(read: () => string, hand: (text: string) => void, after = (milliseconds: number, fire: () => void) => void setTimeout(fire, milliseconds)) {
    this.#read = read;
    this.#hand = hand;
    this.#after = after;
  }

  changed(): void {
    if (this.#waiting) return;
    this.#waiting = true;
    this.#after(1000, () => {
      this.#waiting = false;
      this.#hand(this.#read());
    });
  }
}
