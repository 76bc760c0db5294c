// The setting to run at login and the system's own login entry, kept in view of each other. The entry
// is written or removed only when the person chooses on the Settings page; at start a difference only
// shows, so the person can confirm the choice in the system's settings. Only the installed copy takes
// part.
import { listen } from "../host/events";
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";
import { failureText } from "../host/outcome";
import { is_installed, type Paths } from "../host/paths";
import { platform } from "../platform";
import { config } from "../config";
import { approved_key, login_differs, run_key, run_value, says_of_run, says_of_status, type Says } from "./login";
import { settings as sharedSettings, type Settings } from "./settings.svelte";

export class Login {
  // The shared settings, or a test's own.
  readonly settings: Settings = sharedSettings;
  installed = $state(false);
  says = $state<Says>("");
  wanted: boolean = $derived(this.settings.settings.login.start);
  // Choices not yet finished keep `differs` false, so the confirm link does not flicker meanwhile.
  #inFlight = $state(0);
  differs: boolean = $derived(login_differs(this.installed, this.#inFlight, this.says, this.wanted));

  #argument = "";
  #executable = "";
  // Reads and choices run one at a time, in the order asked.
  #queue: Promise<void> = Promise.resolve();

  constructor(settings?: Settings) {
    if (settings) this.settings = settings;
  }

  async start(paths: Paths, argument: string): Promise<void> {
    this.#argument = argument;
    this.#executable = paths.executable;
    this.installed = is_installed(paths);
    if (!this.installed) return;
    await this.#queued(() => this.#read());
    listen("window:focus", (focused) => {
      if (focused) void this.#queued(() => this.#read());
    });
  }

  choose(yes: boolean): Promise<void> {
    if (!this.installed) return Promise.resolve();
    this.settings.settings.login.start = yes;
    this.#inFlight += 1;
    return this.#queued(async () => {
      try {
        logLine(`login: the user chose ${yes ? "yes" : "no"}`);
        await this.settings.save();
        await this.#read();
        try {
          if (yes && this.says === "absent") {
            await this.#write();
            logLine("login: wrote the entry");
          } else if (!yes && (this.says !== "absent" || platform === "Linux") && (await this.#remove())) {
            logLine("login: removed the entry");
          }
        } catch (failure) {
          logLine(`login: trouble, ${failureText(failure)}`);
        }
        await this.#read();
      } finally {
        this.#inFlight -= 1;
      }
      logLine(`login: the system now says ${this.says === "" ? "nothing" : this.says}`);
    });
  }

  async openSettings(): Promise<void> {
    try {
      if (platform === "Windows") await invoke("process_open", { target: "ms-settings:startupapps" });
      else await invoke("login_settings");
    } catch (failure) {
      logLine(`login: could not open the system's settings, ${failureText(failure)}`);
    }
  }

  #queued(step: () => Promise<void>): Promise<void> {
    const run = this.#queue.then(step).catch((failure) => logLine(`login: trouble, ${failureText(failure)}`));
    this.#queue = run;
    return run;
  }

  async #read(): Promise<void> {
    let says: Says;
    try {
      says = await this.#ask();
    } catch (failure) {
      this.says = "";
      logLine(`login: could not read, ${failureText(failure)}`);
      return;
    }
    if (says !== this.says) logLine(`login: the system says ${says}, the answer is ${this.wanted ? "yes" : "no"}`);
    this.says = says;
  }

  async #ask(): Promise<Says> {
    if (platform !== "Windows") return says_of_status(await invoke("login_status"));
    const value = await invoke("registry_get", { root: "user", key: run_key, name: config.name });
    const expected = run_value(this.#executable, this.#argument);
    if (value !== expected) return "absent";
    const approved = await invoke("registry_get_binary", { root: "user", key: approved_key, name: config.name });
    return says_of_run(value, expected, approved);
  }

  async #write(): Promise<void> {
    if (platform !== "Windows") await invoke("login_register");
    else await invoke("registry_set", { key: run_key, name: config.name, value: run_value(this.#executable, this.#argument) });
  }

  // Removing what is not there counts as nothing removed. On Linux the entry is the file of the
  // program's name in the autostart folder, and whatever stands there goes: a desktop's copy of the
  // menu entry (the system says "absent" of it, since it starts no login start of this program) would
  // still start the program at login, and a broken file is nobody's.
  async #remove(): Promise<boolean> {
    if (platform === "Windows") return invoke("registry_delete", { key: run_key, name: config.name });
    if (platform === "Linux") {
      const status = await invoke("login_status").catch(() => "unreadable");
      if (status === "notRegistered") return false;
    } else {
      const status = await invoke("login_status");
      if (status !== "enabled" && status !== "requiresApproval") return false;
    }
    await invoke("login_unregister");
    return true;
  }
}

export const login = new Login();
