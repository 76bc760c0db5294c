// Whether this program opens .torrent and .tolvane files and magnet: and tolvane: links. It asks the
// system at start, at every gain of focus and after every answer, and keeps the bar up while the
// program is not the default for all four. It never claims a kind on its own: only the person's
// "yes" leads to a claim. Only the installed copy takes part; any other copy leaves the system alone.
import { listen } from "../host/events";
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";
import { failureText } from "../host/outcome";
import { is_installed, type Paths } from "../host/paths";
import { platform } from "../platform";
import { all_ours, bar_wanted, bundle_of, kinds, nothing_known, opener_of, opens_line, type Answer, type Opens } from "./associations";
import { settings as sharedSettings, type Settings } from "./settings.svelte";

export class Associations {
  // The shared settings, or a spec's own.
  readonly settings: Settings = sharedSettings;
  installed = $state(false);
  opens = $state.raw<Opens>(nothing_known());
  bannerUp = $state(false);
  answer: Answer = $derived(this.settings.settings.associations.default);

  #bundle = "";
  #dismissed = false;
  // Passes run one at a time, in the order asked.
  #queue: Promise<void> = Promise.resolve();

  constructor(settings?: Settings) {
    if (settings) this.settings = settings;
  }

  async start(paths: Paths): Promise<void> {
    this.installed = is_installed(paths);
    if (!this.installed) return;
    this.#bundle = bundle_of(paths.executable, platform);
    await this.#queued(null);
    listen("window:focus", (focused) => {
      if (focused) void this.#queued(null);
    });
  }

  async choose(answer: Answer): Promise<void> {
    if (!this.installed) return;
    logLine(`associations: the user chose ${answer}`);
    this.settings.settings.associations.default = answer;
    await this.settings.save();
    await this.#queued(answer);
  }

  dismiss(): void {
    this.#dismissed = true;
    this.bannerUp = false;
    logLine("associations: bar closed");
  }

  #queued(given: Answer | null): Promise<void> {
    const pass = this.#queue.then(() => this.#pass(given));
    this.#queue = pass.catch(() => {});
    return pass;
  }

  async #pass(given: Answer | null): Promise<void> {
    logLine(`associations: pass, answer ${this.answer}${given === null ? "" : ", just given"}`);
    try {
      if (given === "yes") await this.#claim();
      const opens = nothing_known();
      for (const kind of kinds) {
        try {
          opens[kind] = opener_of(await invoke("launch_opens", { name: kind }));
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
    const up = bar_wanted(this.#dismissed, this.answer, all_ours(this.opens, this.#bundle));
    if (up !== this.bannerUp) logLine(`associations: bar ${up ? "up" : "down"}`);
    this.bannerUp = up;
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

export const associations = new Associations();
