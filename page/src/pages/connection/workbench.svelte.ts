// The connection page's state, kept by the page module rather than the component so that leaving the
// route keeps the rows, the log box and a running session: the check, the log box and the test session.
import { failureText } from "../../host/outcome";
import { run_check, type Check } from "./check";
import { check_file, check_file_name, check_file_text } from "./check_file";
import { appended, page_text, type EntryKind } from "./logbox";
import { make_nat_probes } from "./nat_probes";
import { nat_report } from "./nat_report";
import { nat_rows } from "./nat_rows";
import { make_probes, real_clock, type Clock, type Invoke, type Platform, type Services } from "./probes";
import { report } from "./report";
import { check_rows, type Row } from "./rows";
import { TestSession, type SessionDeps } from "./session.svelte";

export type WorkbenchDeps = {
  invoke: Invoke;
  platform: Platform;
  product: string;
  services: Services;
  /** The program's version, asked afresh for each check. */
  version(): Promise<string>;
  /** The current tick. */
  now(): number;
  clock?: Clock;
  random?: () => number;
  /** Asks where to save a file, proposing `name`; the empty text when the person cancels. */
  choose_file(name: string): Promise<string>;
  session: Omit<SessionDeps, "append" | "now" | "random">;
};

export class Workbench {
  log = $state("");
  check = $state.raw<Check | null>(null);
  checking = $state(false);
  /** What became of the last "Save…": where the file went, or why it did not. */
  saved = $state("");
  saving = $state(false);
  readonly session: TestSession;
  // Apart from the session's rows, which change with every alert, so those do not rebuild these.
  readonly #check_rows = $derived(check_rows(this.check));
  readonly #nat_rows = $derived(nat_rows(this.check));

  readonly #deps: WorkbenchDeps;
  #last: EntryKind | null = null;

  constructor(deps: WorkbenchDeps) {
    this.#deps = deps;
    this.session = new TestSession({ ...deps.session, append: (entry) => this.append(entry, "session"), now: deps.now, random: deps.random });
  }

  append(entry: string, kind: EntryKind): void {
    this.log = appended(this.log, this.#last, entry, kind);
    this.#last = kind;
  }

  /** "Check": every probe at once; the rows keep the last check's values until this one is stored.
   * A second press while one runs does nothing. */
  async run(): Promise<void> {
    if (this.checking) return;
    this.checking = true;
    try {
      const { invoke, platform, services, clock = real_clock } = this.#deps;
      const moment = this.#deps.now();
      // Asked beside the probes, so a slow answer never delays the check; one that has not come by
      // the time the probes end is left out.
      const asked = this.#deps.version().catch(() => "");
      const probes = make_probes(invoke, platform, services, this.#deps.random);
      const nat_probes = make_nat_probes(invoke, platform, services);
      const checking = run_check({ invoke, probes, nat_probes, servers: services.stun, platform, moment, version: "", clock });
      const version = await Promise.race([asked, checking.then(() => "")]);
      const check = { ...(await checking), version };
      this.check = check;
      this.append(report(check, { name: this.#deps.product, platform }) + "\n\n" + nat_report(check), "run");
    } finally {
      this.checking = false;
    }
  }

  /** "Save…": the last check as a JSON file where the person chooses. Cancelling changes nothing. */
  async save(): Promise<void> {
    const check = this.check;
    if (!check || this.saving) return;
    this.saving = true;
    try {
      const { product, platform, invoke } = this.#deps;
      const path = await this.#deps.choose_file(check_file_name(check, product));
      if (path === "") return;
      const file = check_file(check, [...this.#check_rows, ...this.#nat_rows], product, platform);
      await invoke("disk_write", { path, data: Array.from(new TextEncoder().encode(check_file_text(file))) });
      this.saved = "Saved as " + path;
    } catch (error) {
      this.saved = "Not saved: " + failureText(error);
    } finally {
      this.saving = false;
    }
  }

  // The check's rows and the session's come first and together, as the page has always shown and
  // copied them; the NAT behaviour and router rows follow them.
  get rows(): Row[] {
    return [...this.#check_rows, ...this.session.rows, ...this.#nat_rows];
  }

  /** What "Copy" copies and the stick file holds. */
  get text(): string {
    return page_text(this.rows, this.log);
  }
}
