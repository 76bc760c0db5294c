// A stand-in for the host, put where the real one puts its bridge (window.__tolvane__), for the
// unit tests of code that calls the host. Each command answers through a handler the test sets; a
// command without one fails the way an unknown command fails in the host. Only tests import this.
import type { Bridge } from "./bridge";
import type { Commands } from "./commands";
import type { Facilities } from "./shell";

type Table = Commands & Facilities;
type Name = keyof Table;
type Handler<K extends Name> = (args: Table[K]["args"]) => Table[K]["result"] | Promise<Table[K]["result"]>;

export type Call = { command: string; args: Record<string, unknown> };

export class FakeHost {
  readonly calls: Call[] = [];
  readonly #handlers = new Map<string, (args: never) => unknown>();
  readonly #listeners = new Map<string, Set<(event: { event: string; payload: unknown }) => void>>();
  #before: unknown;

  constructor() {
    // Log lines are always taken, so a test can read them back with logged().
    this.on("log_line", () => null);
  }

  on<K extends Name>(command: K, handler: Handler<K>): this {
    this.#handlers.set(command, handler as (args: never) => unknown);
    return this;
  }

  // The texts written with log_line, in order.
  logged(): string[] {
    return this.callsOf("log_line").map((call) => call.args.text as string);
  }

  callsOf(command: Name): Call[] {
    return this.calls.filter((call) => call.command === command);
  }

  // An event from the host, such as "window:focus", to everything listening for it.
  emit(name: string, payload: unknown): void {
    for (const handler of [...(this.#listeners.get(name) ?? [])]) handler({ event: name, payload });
  }

  install(): this {
    const scope = globalThis as { window?: unknown };
    this.#before = scope.window;
    const bridge: Bridge = {
      invoke: (command, args) => this.#invoke(command, (args ?? {}) as Record<string, unknown>),
      listen: (name, handler) => {
        const set = this.#listeners.get(name) ?? new Set();
        this.#listeners.set(name, set);
        set.add(handler);
        return () => set.delete(handler);
      },
      emit: (name, payload) => this.emit(name, payload),
    };
    scope.window = { __tolvane__: bridge };
    return this;
  }

  remove(): void {
    (globalThis as { window?: unknown }).window = this.#before;
  }

  async #invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const handler = this.#handlers.get(command);
    // The real bridge rejects with the host's one-line error text, never with an Error.
    if (!handler) throw `unknown command ${command}`;
    return handler(args as never);
  }
}
