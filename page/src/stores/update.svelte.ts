// Keeps an installed copy up to date from the project's site: reads the sidecar that describes the
// newest download now and then, tells the Settings page whether a newer version is out, and, where
// this copy can replace itself, downloads it with size, space and hash checks and hands over to it.
import { parse_short, say_date, say_size, tick_to_short } from "$plinth/index";
import { config } from "../config";
import { invoke, shell } from "../host/invoke";
import { logFolder, logLine } from "../host/log";
import { failed, failureText, succeeded, type Outcome } from "../host/outcome";
import { is_installed, type Paths } from "../host/paths";
import { platform as thisPlatform, type Platform } from "../platform";
import { settings as theSettings, type Settings } from "./settings.svelte";
import {
  checkEvery,
  downloadSeconds,
  file_name_of,
  is_newer,
  next_check,
  read_sidecar_text,
  sidecarLimit,
  sidecarSeconds,
  update_places,
  updateLimit,
  updateSpace,
  type Places,
  type Sidecar,
} from "./updateLogic";

export type { Sidecar };

// What the store needs from its surroundings; tests hand in their own.
export type UpdateOptions = {
  platform: Platform;
  settings: Pick<Settings, "settings" | "save">;
  now: () => number;
  random: () => number;
};

// A host command's answer as an outcome: its failure text is kept unchanged.
async function ask<T>(call: Promise<T>): Promise<Outcome<T>> {
  try {
    return succeeded(await call);
  } catch (failure) {
    return failed(failureText(failure));
  }
}

export class Update {
  shown = $state(false);
  checking = $state(false);
  found = $state.raw<Sidecar | null>(null);
  running = $state("");
  installing = $state(false);
  installable = $state(false);

  newer: boolean = $derived(this.found !== null && this.running !== "" && is_newer(this.found.version, this.running));

  #paths: Paths | null = null;
  readonly #options: UpdateOptions;

  constructor(options: Partial<UpdateOptions> = {}) {
    this.#options = { platform: thisPlatform, settings: theSettings, now: Date.now, random: Math.random, ...options };
  }

  get #settings() {
    return this.#options.settings;
  }

  async start(paths: Paths): Promise<void> {
    if (!is_installed(paths)) return;
    this.#paths = paths;
    this.running = await shell("plugin:app|version").catch(() => config.version);
    await this.#clearWork();
    const replace = await this.#canReplace(paths);
    this.installable = replace.ok;
    if (!replace.ok) logLine(`update: this copy checks but can't replace itself, ${replace.outcome}`);
    this.shown = true;
    void this.tick();
    setInterval(() => void this.tick(), checkEvery);
  }

  async tick(): Promise<void> {
    const update = this.#settings.settings.update;
    if (!update.automatic) return;
    const next = parse_short(update.next);
    if (next !== false && this.#options.now() < next) return;
    await this.check();
  }

  async check(): Promise<void> {
    if (this.checking || this.installing) return;
    this.checking = true;
    const read = await this.#readSidecar();
    this.found = read.ok ? read.value : null;
    if (read.ok) {
      const now = this.#options.now();
      const update = this.#settings.settings.update;
      update.last = tick_to_short(now);
      update.next = tick_to_short(next_check(now, this.#options.random()));
      await this.#settings.save();
      logLine(`update: ${read.value.version} from ${say_date(read.value.tick)} is the newest, next check ${update.next}`);
    } else {
      logLine(`update: could not check, ${read.outcome}`);
    }
    this.checking = false;
  }

  async install(): Promise<void> {
    if (!this.newer || !this.installable || this.installing || this.checking) return;
    this.installing = true;
    const read = await this.#readSidecar();
    if (read.ok) this.found = read.value;
    if (!read.ok || !is_newer(read.value.version, this.running)) {
      this.installing = false;
      logLine(`update: did not install, ${read.ok ? `${read.value.version} is no newer than ${this.running}` : read.outcome}`);
      return;
    }
    const paths = this.#paths!;
    const log = logFolder(this.#settings.settings.log.record, paths.home);
    const installed = await this.#installUpdate(paths, config.update.download, read.value.sha256, log);
    if (!installed.ok) {
      this.installing = false;
      logLine(`update: could not install ${read.value.version}, ${installed.outcome}`);
    }
  }

  async #readSidecar(): Promise<Outcome<Sidecar>> {
    const text = await ask(invoke("net_get", { url: config.update.sidecar, limit: sidecarLimit, seconds: sidecarSeconds, save: null }));
    return text.ok ? read_sidecar_text(text.value) : text;
  }

  #places(paths: Paths): Places {
    return update_places(paths, this.#options.platform, file_name_of(config.update.download));
  }

  // Removes what a finished replace or a broken download left behind.
  async #clearWork(): Promise<void> {
    const { work } = this.#places(this.#paths!);
    if (!(await ask(invoke("disk_stat", { path: work }))).ok) return;
    const removed = await ask(invoke("disk_rmtree", { path: work }));
    logLine(removed.ok ? `update: removed ${work}` : `update: could not remove ${work}, ${removed.outcome}`);
  }

  async #canReplace(paths: Paths): Promise<Outcome<null>> {
    if (!is_installed(paths)) return failed("not the installed copy");
    const platform = this.#options.platform;
    if (platform === "Windows") return succeeded(null);
    // The package manager owns an installed copy on Linux; it is never replaced from inside.
    if (platform !== "macOS") return failed(`no update in place on ${platform}`);
    const { bundle, separator } = this.#places(paths);
    for (const path of [bundle, bundle.slice(0, bundle.lastIndexOf(separator))]) {
      const access = await ask(invoke("disk_access", { path }));
      if (!access.ok) return access;
      if (!access.value.write) return failed(`this user can't write ${path}`);
    }
    const bundleStat = await ask(invoke("disk_stat", { path: bundle }));
    const dataStat = await ask(invoke("disk_stat", { path: paths.data }));
    if (!bundleStat.ok) return bundleStat;
    if (!dataStat.ok) return dataStat;
    // The replace exchanges the two folders in one rename, which works only within one volume.
    if (bundleStat.value.device !== dataStat.value.device) return failed(`${paths.data} and ${bundle} are on different volumes`);
    return succeeded(null);
  }

  async #installUpdate(paths: Paths, address: string, hash: string, log: string): Promise<Outcome<null>> {
    const platform = this.#options.platform;
    // Asked before the download, so a system without an update in place never fetches one for nothing.
    if (platform !== "macOS" && platform !== "Windows") return failed(`no update in place on ${platform}`);
    const places = this.#places(paths);
    let done = await this.#downloadUpdate(places, address, hash);
    if (done.ok) {
      if (platform === "macOS") {
        done = await this.#unpackAndStart(places, log);
      } else {
        logLine(`update: starting ${places.download}, which asks this copy to exit`);
        done = await ask(invoke("process_start", { program: places.download, args: [] }));
      }
    }
    if (!done.ok) await ask(invoke("disk_rmtree", { path: places.work }));
    return done;
  }

  async #downloadUpdate(places: Places, address: string, hash: string): Promise<Outcome<null>> {
    const data = this.#paths!.data;
    await ask(invoke("disk_rmtree", { path: places.work }));
    const space = await ask(invoke("disk_space", { path: data }));
    if (!space.ok) return space;
    if (space.value < updateSpace) return failed(`${say_size(space.value)} free, under updateSpace`);
    const made = await ask(invoke("disk_mkdir", { path: places.work }));
    if (!made.ok) return made;
    logLine(`update: downloading ${address} to ${places.download}`);
    const saved = await ask(invoke("net_get", { url: address, limit: updateLimit, seconds: downloadSeconds, save: places.download }));
    if (!saved.ok) return saved;
    if (saved.value !== hash) return failed("the download is not the file the sidecar describes");
    return succeeded(null);
  }

  async #unpackAndStart(places: Places, log: string): Promise<Outcome<null>> {
    const unpacked = await ask(invoke("process_run", { program: "/usr/bin/ditto", args: ["-x", "-k", places.download, places.work] }));
    if (!unpacked.ok) return unpacked;
    if (unpacked.value !== 0) return failed(`ditto exited ${unpacked.value}`);
    const fresh = await ask(invoke("disk_stat", { path: places.fresh }));
    if (!fresh.ok) return fresh;
    if (!fresh.value.is_dir) return failed(`the update didn't unpack to ${places.name}`);
    const args = ["--replace", places.bundle, ...(log !== "" ? ["--log", log] : [])];
    logLine(`update: starting ${places.executable} ${args.join(" ")}, and quitting`);
    const started = await ask(invoke("process_start", { program: places.executable, args }));
    if (!started.ok) return started;
    const quit = await ask(invoke("lifecycle_exit"));
    if (!quit.ok) {
      logLine(`update: could not quit, ${quit.outcome}; the installer is waiting, and the update lands when this copy quits`);
    }
    return succeeded(null);
  }
}

export const update = new Update();
