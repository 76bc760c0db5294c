// Calling the host's commands by name: the name and the arguments are checked against the host's
// table at build time. A call resolves with the command's value (an ArrayBuffer for raw bytes) or
// rejects with the command's one-line error text, unchanged.
import { bridge } from "./bridge";
import type { Commands } from "./commands";
import type { Facilities } from "./shell";

type Row = { args: object; result: unknown };
// Commands without arguments may be called without an object.
type ArgsOf<R extends Row> = {} extends R["args"] ? [args?: R["args"]] : [args: R["args"]];

export function invoke<K extends keyof Commands>(command: K, ...args: ArgsOf<Commands[K]>): Promise<Commands[K]["result"]> {
  return call(command, args[0]) as Promise<Commands[K]["result"]>;
}

// The shell's own facilities ("plugin:" calls), which only its permission list lets through.
export function shell<K extends keyof Facilities>(name: K, ...args: ArgsOf<Facilities[K]>): Promise<Facilities[K]["result"]> {
  return call(name, args[0]) as Promise<Facilities[K]["result"]>;
}

async function call(name: string, args: object | undefined): Promise<unknown> {
  return bridge().invoke(name, args ?? {});
}
