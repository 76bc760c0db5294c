// What the update store decides without asking the host: whether a sidecar describes a download we
// would take, which version is newer, where an update's files go, and when the next check is due.
import { has_tick, size_units, time_units } from "$plinth/index";
import { failed, failureText, succeeded, type Outcome } from "../host/outcome";
import type { Paths } from "../host/paths";
import type { Platform } from "../platform";
import { bundle_of } from "./associations";

export const checkEvery = time_units.hour;
export const randomFrom = 24 * time_units.hour;
export const randomTo = 48 * time_units.hour;
export const sidecarLimit = 12 * size_units.kb;
export const sidecarSeconds = 10;
export const updateLimit = 50 * size_units.mb;
export const downloadSeconds = 600;
export const updateSpace = size_units.gb;

// What the site says about its newest download.
export type Sidecar = { version: string; tick: number; size: number; sha256: string };

// The sidecar's text, checked field by field in a fixed order; the first field that fails names the
// failure. Fields the page does not know are ignored.
export function read_sidecar_text(text: string): Outcome<Sidecar> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return failed(failureText(error));
  }
  const fields = (typeof parsed === "object" && parsed !== null ? parsed : {}) as Record<string, unknown>;
  const { version, tick, size, sha256 } = fields;
  if (typeof version !== "string" || !/^[0-9]+\.[0-9]+\.[0-9]+$/.test(version)) return failed("the sidecar has no version");
  if (!has_tick(tick)) return failed("the sidecar has no tick");
  if (typeof size !== "number" || !Number.isInteger(size) || size < 1 || size > updateLimit) {
    return failed("the sidecar has no size, or one past updateLimit");
  }
  if (typeof sha256 !== "string" || !/^[0-9a-f]{64}$/.test(sha256)) return failed("the sidecar has no hash");
  return succeeded({ version, tick, size, sha256 });
}

// Part by part as numbers, so 1.2.10 is newer than 1.2.9; a version is never newer than itself.
export function is_newer(a: string, b: string): boolean {
  const left = a.split(".").map(Number);
  const right = b.split(".").map(Number);
  for (let part = 0; part < 3; part++) {
    if (left[part] !== right[part]) return left[part] > right[part];
  }
  return false;
}

// The next check lies a day or two after a successful one, at random, so copies do not all ask at once.
export function next_check(now: number, random: number): number {
  return now + randomFrom + Math.round(random * (randomTo - randomFrom));
}

export type Places = {
  separator: string;
  bundle: string;
  name: string;
  work: string;
  download: string;
  fresh: string;
  executable: string;
};

// Where an update is downloaded, unpacked and started from, all inside the data folder.
export function update_places(paths: Paths, platform: Platform, downloadName: string): Places {
  const separator = paths.data.includes("\\") ? "\\" : "/";
  const bundle = bundle_of(paths.executable, platform);
  const name = bundle.slice(bundle.lastIndexOf(separator) + 1);
  const work = `${paths.data}${separator}update`;
  return {
    separator,
    bundle,
    name,
    work,
    download: `${work}${separator}${downloadName}`,
    fresh: `${work}${separator}${name}`,
    executable: `${work}${separator}${name}${paths.executable.slice(bundle.length)}`,
  };
}

// The last part of an address: the download's file name.
export function file_name_of(address: string): string {
  return address.slice(address.lastIndexOf("/") + 1);
}
