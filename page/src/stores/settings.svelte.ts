// The user's settings, owned by the page: read from tolvane.toml at startup, written back whenever a
// setting changes, and handed to the host to write once more as the program exits. The store also
// turns the download folders into paths, prepares and locks them, and tells the engine which it holds.
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";
import { failed, failureText, succeeded, type Outcome } from "../host/outcome";
import { resolve_path, type Paths } from "../host/paths";
import { folder_state } from "./folderState";
import { incoming } from "./incoming.svelte";
import { copy, factory_settings, read_settings, refusal, schema, write_settings, type SettingValues } from "./settingsFile";

export { folder_state };

export type ResolvedFolder = { setting: string; path: string };

// Some values of some sections, as the program works them out.
export type SettingChanges = { [S in keyof SettingValues]?: Partial<SettingValues[S]> };

// Before load the store knows nothing of the file; after it, it either owns the file for the rest of
// the run or keeps its hands off it, so a file the person may be mending is never overwritten.
type Ownership = "unloaded" | "owned" | "hands-off";

export class Settings {
  settings = $state<SettingValues>(factory_settings());
  paths = $state.raw<Paths | null>(null);
  folderStates = $state<Record<string, string>>({});

  resolvedFolders: ResolvedFolder[] = $derived.by(() => {
    const paths = this.paths;
    if (!paths) return [];
    return this.settings.downloads.folders.map((setting) => ({ setting, path: resolve_path(setting, paths.location, paths.home) }));
  });

  heldFolders: string[] = $derived(this.resolvedFolders.filter(({ path }) => this.folderStates[path] === "held").map(({ path }) => path));

  #ownership: Ownership = "unloaded";
  #lastWritten = "";
  #lastHandedDown = "";

  async load(paths: Paths): Promise<void> {
    this.paths = paths;
    const path = paths.settings;
    if (path === "") {
      this.#ownership = "hands-off";
      return;
    }
    let text = "";
    let handsOff = false;
    let notText = "";
    try {
      ({ text, notText } = decode(await invoke("disk_read", { path })));
    } catch (failure) {
      const error = failureText(failure);
      // The whole "(os error 2)": errors 20 to 29 begin with the same digit, and none of them means
      // the file is missing.
      if (error.includes("(os error 2)")) {
        logLine(`settings: first run, so writing ${path} with every setting at its factory value`);
      } else {
        handsOff = true;
        logLine(`settings: leaving alone ${path}, because reading it said: ${error}`);
      }
    }
    this.#lastWritten = text;
    // Rewriting a value whose bytes were not UTF-8 would put U+FFFD over what the person wrote, a
    // folder name in another encoding say; such a file is left alone like one that does not parse.
    // Stray bytes elsewhere, in a comment say, are dropped by the rewrite anyway.
    let read = read_settings(text);
    if (notText !== "" && holdsReplacement(read.settings)) {
      read = { settings: factory_settings(), problems: [`could not read the file, ${notText}`], parsed: false };
    }
    for (const section of Object.keys(read.settings) as (keyof SettingValues)[]) {
      Object.assign(this.settings[section], read.settings[section]);
    }
    for (const problem of read.problems) logLine(`settings: ${problem}`);
    if (!read.parsed) {
      handsOff = true;
      logLine(`settings: leaving ${path} exactly as it is, and running on factory settings until it's fixed`);
    }
    if (handsOff) {
      this.#ownership = "hands-off";
      return;
    }
    this.#ownership = "owned";
    const regenerated = write_settings(this.settings);
    if (regenerated === text) this.#handDown(regenerated);
    else await this.#write(regenerated);
  }

  // Values the program worked out itself, such as the window's place, taken together or not at all:
  // one the file could not hold, or not give back the same, is refused as the file's own would be,
  // each problem logged, and the settings keep what they had.
  take(changes: SettingChanges): Outcome<null> {
    const problems: string[] = [];
    for (const [section, values] of Object.entries(changes)) {
      for (const [key, value] of Object.entries(values)) {
        const entry = schema.find((candidate) => candidate.section === section && candidate.key === key);
        const problem = entry ? refusal(entry, value) : `${section}.${key} is not one of tolvane's settings`;
        if (problem !== "") problems.push(problem);
      }
    }
    for (const problem of problems) logLine(`settings: ${problem}`);
    if (problems.length > 0) return failed(problems.join("; "));
    for (const [section, values] of Object.entries(changes)) {
      const current = this.settings[section as keyof SettingValues] as Record<string, unknown>;
      for (const [key, value] of Object.entries(values)) current[key] = copy(value);
    }
    return succeeded(null);
  }

  // After a setting changed: writes the file when its text would change.
  async save(): Promise<void> {
    if (this.#ownership !== "owned") return;
    const text = write_settings(this.settings);
    if (text !== this.#lastWritten) await this.#write(text);
  }

  // After only the window's place changed: the host gets the text for the exit, the file stays.
  remember(): void {
    if (this.#ownership !== "owned") return;
    const text = write_settings(this.settings);
    if (text !== this.#lastHandedDown) this.#handDown(text);
  }

  // Once at startup: every download folder's state, in order, then the engine is told which are held.
  async lockFolders(): Promise<Outcome<null>> {
    try {
      for (const { setting, path } of this.resolvedFolders) {
        const state = await folder_state(path);
        this.folderStates[path] = state;
        logLine(`downloads: ${setting} \u2192 ${path}, ${state}`);
      }
      await this.#tellEngine();
      return succeeded(null);
    } catch (failure) {
      return failed(failureText(failure));
    }
  }

  // Makes a missing folder and takes its state again; answers the new state.
  async prepareFolder(path: string): Promise<Outcome<string>> {
    try {
      let state = await folder_state(path);
      if (state === "missing") {
        const made = await invoke("disk_mkdir", { path }).then(
          () => "",
          (failure: unknown) => failureText(failure),
        );
        state = made === "" ? await folder_state(path) : `trouble: could not make the folder, ${made}`;
      }
      this.folderStates[path] = state;
      logLine(`downloads: prepared ${path}, ${state}`);
      await this.#tellEngine();
      return succeeded(state);
    } catch (failure) {
      return failed(failureText(failure));
    }
  }

  #tellEngine(): Promise<null> {
    return incoming.send({ command: "folders", folders: [...this.heldFolders] });
  }

  // Written whole under a temporary name by the host. A failed write keeps the last written text,
  // so the next save tries again.
  async #write(text: string): Promise<void> {
    const path = this.paths!.settings;
    this.#handDown(text);
    try {
      await invoke("disk_write", { path, data: Array.from(new TextEncoder().encode(text)) });
      this.#lastWritten = text;
    } catch (failure) {
      logLine(`settings: writing ${path}: ${failureText(failure)}`);
    }
  }

  // The host writes this text as the program exits; not waited for.
  #handDown(text: string): void {
    const path = this.paths!.settings;
    this.#lastHandedDown = text;
    invoke("desktop_exit_hold", { path, text }).catch((failure: unknown) => {
      logLine(`settings: handing the file down to host: ${failureText(failure)}`);
    });
  }
}

// The text, with invalid sequences as U+FFFD and a leading byte-order mark dropped; `notText` says
// when the bytes were not UTF-8 throughout. One strict pass, and a second only for such a file.
function decode(bytes: ArrayBuffer): { text: string; notText: string } {
  try {
    return { text: new TextDecoder("utf-8", { fatal: true }).decode(bytes), notText: "" };
  } catch {
    return { text: new TextDecoder("utf-8").decode(bytes), notText: "it is not UTF-8 text" };
  }
}

function holdsReplacement(settings: SettingValues): boolean {
  return Object.values(settings).some((section) =>
    Object.values(section).some((value) => [value].flat().some((item) => typeof item === "string" && item.includes("\ufffd"))),
  );
}

export const settings = new Settings();
