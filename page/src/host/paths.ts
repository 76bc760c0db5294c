// Where the program runs from and where its data lives, as the host's paths_status answers it, and
// what the page reads from it. A place that was not found is the empty text.
import { shell } from "./invoke";

export type Paths = {
  mode: "portable" | "installed" | "";
  location: string;
  executable: string;
  installer: string;
  home: string;
  data: string;
  settings: string;
  state: string;
};

export type InstallState = "installed" | "portable" | "not installed";

// Installed in the page's sense: running from the installer's folder itself. That is stricter than
// the host's mode "installed", which is any copy that is not portable.
export function is_installed(paths: Paths | null | undefined): boolean {
  if (!paths || paths.installer === "") return false;
  return paths.location.toLowerCase() === paths.installer.toLowerCase();
}

export function is_portable(paths: Paths | null | undefined): boolean {
  return paths?.mode === "portable";
}

export function install_state(paths: Paths | null | undefined): InstallState {
  if (is_installed(paths)) return "installed";
  if (is_portable(paths)) return "portable";
  return "not installed";
}

// A folder as the settings file names it, turned into a path: "~" is the home folder, "./" and
// plain relative names are the program's own folder (so a portable copy follows its drive), and an
// absolute path stays as it is. The settings file writes forward slashes on every system; the
// answer uses the separator of the program's location.
export function resolve_path(text: string, location: string, home: string): string {
  const forward = text.replaceAll("\\", "/");
  const separator = location.includes("\\") ? "\\" : "/";
  let base: string;
  let rest: string;
  if (forward === "~" || forward.startsWith("~/")) {
    [base, rest] = [home, forward.slice(1)];
  } else if (forward === "." || forward.startsWith("./")) {
    [base, rest] = [location, forward.slice(1)];
  } else if (forward.startsWith("/") || /^[A-Za-z]:/.test(forward)) {
    return separator === "\\" ? forward.replaceAll("/", "\\") : forward;
  } else {
    [base, rest] = [location, "/" + forward];
  }
  // Without the folder it is relative to, there is no path at all rather than a wrong one.
  if (base === "") return "";
  return [base, ...rest.split("/").filter((piece) => piece !== "")].join(separator);
}

// The user's Downloads and Documents folders, from the shell's path service; empty when it has none.
export function downloads_folder(): Promise<string> {
  return shell("plugin:path|downloads").catch(() => "");
}

export function documents_folder(): Promise<string> {
  return shell("plugin:path|documents").catch(() => "");
}
