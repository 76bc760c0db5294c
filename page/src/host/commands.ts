// The host's commands, one row each with its arguments and its answer. It mirrors the host's table
// (host/run/commands.cpp; a host test compares the two), so a misspelt name or argument fails the
// page's type check instead of failing at run time.
import type { Paths } from "./paths";

// No arguments: an object with any key is refused at build time.
export type None = Record<string, never>;

export type Commands = {
  paths_status: { args: None; result: Paths };
};
