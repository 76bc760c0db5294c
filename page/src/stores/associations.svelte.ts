// Whether this program opens .torrent and .tolvane files and magnet: and tolvane: links. It asks the
// system at start, at every gain of focus and after every answer, and keeps the bar up while the
// program is not the default for all four. It never claims a kind on its own: only the person's
// "yes" leads to a claim. Only the installed copy takes part; any other copy leaves the system alone.
import { listen } from "../host/events";
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";
import { failureText } from "../host/outcome";
import { is_installed, type Paths } from "../host/paths";
import { config } from "../config";
import { platform } from "../platform";
import { all_ours, bar_wanted, bundle_of, kinds, nothing_known, opener_of, opens_line, type Answer, type Opens } from "./associations";
import { is_claimed, is_file, kind_writes, program_writes, registered, values_for, type Given, type Write } from "./associationsWindows";
import { settings as sharedSettings, type Settings } from "./settings.svelte";

export class Associations {
  // The shared settings, or a test's own.
  readonly settings: Settings = sharedSettings;
  installed = $state(false);
  opens = $state.raw<Opens>(nothing_known());
  bannerUp = $state(false);
  answer: Answer = $derived(this.settings.settings.associations.default);

  #bundle = "";
  #paths: Paths | null = null;
  #dismissed = false;
  // Windows only: the person was just sent to the system's settings after a repeated yes.
  #backFromSettings = false;
  // Passes run one at a time, in the order asked.
  #queue: Promise<void> = Promise.resolve();

  constructor(settings?: Settings) {
    if (settings) this.settings = settings;
  }

  async start(paths: Paths): Promise<void> {
    this.#paths = paths;
    this.installed = is_installed(paths);
    if (!this.installed) return;
    this.#bundle = bundle_of(paths.executable, platform);
    await this.#queued(null);
    listen("window:focus", (focused) => {
      if (!focused) return;
      const again = this.#backFromSettings && this.answer === "yes";
      this.#backFromSettings = false;
      if (again) logLine("associations: back from Settings, writing the legacy associations under the yes given again");
      void this.#queued(again ? "yes" : null);
    });
  }

  async choose(answer: Answer): Promise<void> {
    if (!this.installed) return;
    // On Windows a repeated yes cannot take the defaults by itself any more: the system's own
    // settings have the last word, so the person is sent there.
    const again = platform === "Windows" && answer === "yes" && this.answer === "yes" && !this.#allOurs();
    logLine(`associations: the user chose ${answer}${again ? " again" : ""}`);
    this.settings.settings.associations.default = answer;
    await this.settings.save();
    await this.#queued(again ? "own" : answer);
    if (platform === "Windows" && answer === "yes" && !this.#allOurs()) {
      this.#backFromSettings = again;
      const target = `ms-settings:defaultapps?registeredAppUser=${encodeURIComponent(config.name)}`;
      await invoke("process_open", { target }).catch((failure) => logLine(`associations: could not open Windows Settings, ${failureText(failure)}`));
    }
  }

  #allOurs(): boolean {
    return all_ours(this.opens, this.#bundle);
  }

  dismiss(): void {
    this.#dismissed = true;
    this.bannerUp = false;
    logLine("associations: bar closed");
  }

  #queued(given: Given): Promise<void> {
    const pass = this.#queue.then(() => this.#pass(given));
    this.#queue = pass.catch(() => {});
    return pass;
  }

  async #pass(given: Given): Promise<void> {
    logLine(`associations: pass, answer ${this.answer}${given === null ? "" : ", just given"}`);
    try {
      if (platform === "Windows") await this.#claimWindows(given);
      else if (given === "yes") await this.#claim();
      const opens = nothing_known();
      for (const kind of kinds) {
        try {
          opens[kind] = platform === "Windows" ? await invoke("registry_opens", { name: kind }) : opener_of(await invoke("launch_opens", { name: kind }));
        } catch (failure) {
          logLine(`associations: could not ask what opens ${kind}, ${failureText(failure)}`);
        }
      }
      this.opens = opens;
      logLine(`associations: opens ${opens_line(opens)}`);
    } catch (failure) {
      // What was known before stays; the bar is worked out from it.
      logLine(`associations: trouble, ${failureText(failure)}`);
    }
    const up = bar_wanted(this.#dismissed, this.answer, this.#allOurs());
    if (up !== this.bannerUp) logLine(`associations: bar ${up ? "up" : "down"}`);
    this.bannerUp = up;
  }

  #claimWindows(given: Given): Promise<void> {
    return claimWindowsFor(this.#paths!, given);
  }

  // Only the kinds that open with something else are claimed; a failing claim ends the claiming.
  async #claim(): Promise<void> {
    const bundle = this.#bundle;
    for (const kind of kinds) {
      const before = await invoke("launch_opens", { name: kind });
      if (before === bundle) continue;
      await invoke("launch_claim", { name: kind, app: bundle });
      logLine(`associations: claimed ${kind} from ${before ?? "nothing"} for ${bundle}`);
    }
  }
}

// Windows: every pass writes the program's registration, and the defaults only for claimed kinds;
// with "no" it gives back what it had taken.
async function claimWindowsFor(paths: Paths, given: Given): Promise<void> {
  const location = paths.location;
  const hasIcon = await invoke("disk_stat", { path: `${location}\\torrent.ico` }).then(
    (stat) => stat.is_file,
    () => false,
  );
  const values = values_for(paths.executable, location, config.name, config.description, hasIcon);
  let changed = false;
  const write = async ({ key, name, value }: Write) => {
    if (!(await invoke("registry_set", { key, name, value }))) return;
    changed = true;
    logLine(`associations: wrote ${key} ${name || "(default)"} = ${value}`);
  };
  for (const kind of kinds) {
    for (const entry of kind_writes(kind, given, values)) await write(entry);
    if (given !== "no" || is_claimed(kind, given)) continue;
    if (is_file(kind)) {
      const key = `Software\\Classes\\${kind}`;
      const current = await invoke("registry_get", { root: "user", key, name: "" }).catch(() => null);
      if (current === registered[kind].programId && (await invoke("registry_delete", { key, name: "" }))) {
        changed = true;
        logLine(`associations: removed ${key} (default)`);
      }
    } else {
      const key = `Software\\Classes\\${kind}`;
      const current = await invoke("registry_get", { root: "user", key: `${key}\\shell\\open\\command`, name: "" }).catch(() => null);
      if (current === values.command && (await invoke("registry_delete_key", { key }))) {
        changed = true;
        logLine(`associations: removed ${key}`);
      }
    }
  }
  for (const entry of program_writes(values)) await write(entry);
  if (changed) await invoke("registry_notify");
}

export const associations = new Associations();
