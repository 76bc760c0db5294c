// The check's probes: what each asks of the host and how its answer is read, and running one probe
// against the page's own time limit, so a host call that hangs never holds up the check.
import { failureText } from "../../host/outcome";
import type { Commands } from "../../host/commands";
import type { Binding, Bindings, Interface } from "../../host/net";
import type { Output } from "../../host/records";
import type { Platform } from "../../platform";
import { has_shape, type Family } from "./addresses";

export type { Platform };

/** Calls a host command; rejects with the command's error text. */
export type Invoke = <K extends keyof Commands>(command: K, args: Commands[K]["args"]) => Promise<Commands[K]["result"]>;

export type Clock = { now(): number; after(milliseconds: number): Promise<void> };

export const real_clock: Clock = {
  now: () => performance.now(),
  after: (milliseconds) => new Promise((done) => setTimeout(done, milliseconds)),
};

export const limit_seconds = 4;
export const page_timer_milliseconds = 4250;
export const no_answer = "no answer in " + limit_seconds + " seconds";
export const reflector_limit = 100;
export const route_targets = { 4: "192.0.2.1", 6: "2001:db8::1" } as const;
export const dns64_name = "ipv4only.arpa";

export type Outcome<T = unknown> = { success: true; value: T } | { success: false; outcome: string };

export type ProbeKind = "route" | "reflect" | "stun" | "interfaces" | "tool" | "resolve" | NatProbeKind;
/** The probes beyond the page's fourteen: the NAT's behaviour and the router's own view. */
export type NatProbeKind = "filtering" | "hairpin" | "upnp" | "natpmp";
export type ToolName = "addresses" | "gateway4" | "gateway6" | "ports";

export type ProbeFields = {
  kind: ProbeKind;
  asked: string;
  family?: Family;
  port?: number;
  tool?: ToolName;
  name?: string;
};

export type Probe = ProbeFields & { ask(): Promise<unknown>; read(answer: unknown): Outcome };

/** A binding as the check keeps it: the server's own record with the socket's local port. */
export type LocalBinding = Binding & { local: number };

export type Result = ProbeFields &
  Outcome & {
    milliseconds: number;
    binding?: LocalBinding;
    source?: Outcome<string>;
  };

export type Tool = { tool: ToolName; program: string; args: string[] };

export const tools_by_platform: Record<Platform, Tool[]> = {
  macOS: [
    { tool: "addresses", program: "/sbin/ifconfig", args: ["-L"] },
    { tool: "gateway4", program: "/sbin/route", args: ["-n", "get", "default"] },
    { tool: "gateway6", program: "/sbin/route", args: ["-n", "get", "-inet6", "default"] },
    { tool: "ports", program: "/usr/sbin/networksetup", args: ["-listallhardwareports"] },
  ],
  Linux: [
    { tool: "addresses", program: "ip", args: ["-o", "address"] },
    { tool: "gateway4", program: "ip", args: ["-4", "route", "show", "default"] },
    { tool: "gateway6", program: "ip", args: ["-6", "route", "show", "default"] },
  ],
  Windows: [],
};

/** The project's servers and reflectors the check asks. */
export type Services = { stun: string[]; reflectors: { ip4: string; ip6: string } };

export function random_port(random: () => number = Math.random): number {
  return 49152 + Math.floor(random() * 16384);
}

function succeed<T>(value: T): Outcome<T> {
  return { success: true, value };
}

function fail(outcome: string): Outcome<never> {
  return { success: false, outcome };
}

function address_read(family: Family, trim: boolean) {
  return (answer: unknown): Outcome => {
    const text = trim ? String(answer).trim() : String(answer);
    return has_shape(text, family) ? succeed(text) : fail("not an IPv" + family + " address: " + text.slice(0, 60));
  };
}

function first_line(text: string): string {
  return text.trim().split("\n")[0].trim();
}

/** A tool's answer: its output when it exited with 0; else the exit code and the first line of what
 * it said, its error output first. */
export function read_tool(answer: unknown): Outcome {
  const output = answer as Output;
  if (output.code === 0) return succeed(output.out);
  const said = first_line(output.err) || first_line(output.out);
  return fail(["exit " + output.code, said].filter((part) => part !== "").join(", "));
}

/** The probes in the order the report lists them: route, reflect and STUN for IPv4, the same for
 * IPv6, the interfaces, the platform's tools, the three names. */
export function make_probes(invoke: Invoke, platform: Platform, services: Services, random: () => number = Math.random): Probe[] {
  const probes: Probe[] = [];
  for (const family of [4, 6] as const) {
    const target = route_targets[family];
    probes.push({
      kind: "route",
      asked: "route to " + target,
      family,
      ask: () => invoke("net_local", { toward: target }),
      read: address_read(family, false),
    });
    const url = family === 4 ? services.reflectors.ip4 : services.reflectors.ip6;
    probes.push({
      kind: "reflect",
      asked: "GET " + url,
      family,
      ask: () => invoke("net_get", { url, limit: reflector_limit, seconds: limit_seconds, save: null }),
      read: address_read(family, true),
    });
    const port = random_port(random);
    probes.push({
      kind: "stun",
      asked: "STUN from port " + port,
      family,
      port,
      ask: () => invoke("net_stun", { servers: services.stun, family, port, seconds: limit_seconds }),
      read: (answer) => succeed(answer as Bindings),
    });
  }
  probes.push({
    kind: "interfaces",
    asked: "list interfaces",
    ask: () => invoke("net_interfaces", {}),
    read: (answer) => succeed(answer as Interface[]),
  });
  for (const { tool, program, args } of tools_by_platform[platform]) {
    probes.push({
      kind: "tool",
      asked: [program, ...args].join(" "),
      tool,
      ask: () => invoke("process_output", { program, args }),
      read: read_tool,
    });
  }
  for (const name of [dns64_name, host_of(services.reflectors.ip4), host_of(services.reflectors.ip6)]) {
    probes.push({
      kind: "resolve",
      asked: "resolve " + name,
      name,
      ask: () => invoke("net_resolve", { name }),
      read: (answer) => succeed(answer as string[]),
    });
  }
  return probes;
}

export function host_of(url: string): string {
  return url.replace(/^[a-z]+:\/\//i, "").split(/[/:]/)[0];
}

function fields_of(probe: Probe): ProbeFields {
  const { ask: _ask, read: _read, ...fields } = probe;
  return fields;
}

/** One probe by itself: its call raced against the page's timer. A call that loses the race is left
 * to finish alone; a failure that took the whole limit reads as no answer, whatever its text. */
export async function run_probe(probe: Probe, clock: Clock = real_clock): Promise<Result> {
  const start = clock.now();
  const timer = clock.after(page_timer_milliseconds).then((): Outcome => fail(no_answer));
  const call = probe
    .ask()
    .then(
      (answer): Outcome => probe.read(answer),
      (error: unknown): Outcome => fail(failureText(error)),
    )
    .catch((error: unknown): Outcome => fail(failureText(error)));
  let outcome = await Promise.race([call, timer]);
  const milliseconds = Math.round(clock.now() - start);
  if (!outcome.success && milliseconds >= limit_seconds * 1000) outcome = fail(no_answer);
  return { ...fields_of(probe), ...outcome, milliseconds };
}
