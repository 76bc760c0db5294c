// What runs once the page has loaded: learn how this copy was started and where it lives, load the
// settings, start the log, then place and show the window. Only a copy with a settings file goes on to
// its file and link associations and its login entry, to watch its window and to lock its download
// folders.
import { config } from "../config";
import { invoke } from "../host/invoke";
import { logFolder, logLine } from "../host/log";
import { install_state, is_portable, type Paths } from "../host/paths";
import { platform } from "../platform";
import { associations } from "../stores/associations.svelte";
import { login } from "../stores/login.svelte";
import { settings } from "../stores/settings.svelte";
import { update } from "../stores/update.svelte";
import { placeAndReveal, watchWindow } from "./window";

import type { Launch } from "../host/records";

// What the page assumes until the host has said otherwise.
export const launch: Launch = { login: false, argument: "" };

async function startLog(paths: Paths): Promise<void> {
  const folder = logFolder(settings.settings.log.record, paths.home);
  const file = await invoke("log_start", { folder });
  if (file !== "") {
    logLine(`${config.name} ${config.version} on ${platform}, ${install_state(paths)}, at ${paths.location}, logging to ${file}`);
  }
}

export async function runStartup(): Promise<void> {
  let paths: Paths | null = null;
  let failure: unknown = null;
  try {
    Object.assign(launch, await invoke("login_launch"));
    paths = await invoke("paths_status");
    await settings.load(paths);
    await startLog(paths);
  } catch (error) {
    failure = error;
  }
  const portable = paths !== null && is_portable(paths);
  await placeAndReveal(portable, launch.login, logLine);
  if (failure !== null) throw failure;
  if (paths === null || paths.settings === "") return;
  await associations.start(paths);
  await login.start(paths, launch.argument);
  // Checks run on their own clock; startup does not wait for the first.
  void update.start(paths);
  watchWindow(portable);
  const locked = await settings.lockFolders();
  if (!locked.ok) logLine(`engine: ${locked.outcome}`);
}
