// The test bar for the system's open and save panels: six requests and one status line shared by the
// whole page, so the File menu's Open can run the first entry while any page is showing.
import { invoke } from "../host/invoke";
import { documents_folder, downloads_folder } from "../host/paths";

type Folder = "downloads" | "documents";
type OpenRequest = { command: "dialog_open"; folder?: boolean; either?: boolean; multiple?: boolean; start: Folder; torrents?: boolean };
type SaveRequest = { command: "dialog_save"; start: Folder };
export type DialogEntry = { label: string; request: OpenRequest | SaveRequest };

export const DIALOG_ENTRIES: DialogEntry[] = [
  { label: "Open torrents", request: { command: "dialog_open", multiple: true, start: "downloads", torrents: true } },
  { label: "Open any file", request: { command: "dialog_open", start: "documents" } },
  { label: "Choose a folder", request: { command: "dialog_open", folder: true, start: "documents" } },
  { label: "Open a file or folder", request: { command: "dialog_open", either: true, start: "documents" } },
  { label: "Choose folders", request: { command: "dialog_open", folder: true, multiple: true, start: "downloads" } },
  { label: "Save a torrent", request: { command: "dialog_save", start: "documents" } },
];

async function startFolder(folder: Folder): Promise<string> {
  return folder === "downloads" ? downloads_folder() : documents_folder();
}

async function ask(request: OpenRequest | SaveRequest): Promise<string | string[]> {
  const start = await startFolder(request.start);
  if (request.command === "dialog_save") {
    return invoke("dialog_save", { start, name: "new.torrent", kind: "Torrent files", extensions: ["torrent"] });
  }
  return invoke("dialog_open", {
    folder: request.folder ?? false,
    either: request.either ?? false,
    multiple: request.multiple ?? false,
    start,
    kind: request.torrents ? "Torrent files" : "",
    extensions: request.torrents ? ["torrent"] : [],
  });
}

// A single text becomes a one-entry list, and empty entries (a cancelled panel) are dropped.
export function chosenPaths(answer: string | string[]): string[] {
  return (Array.isArray(answer) ? answer : [answer]).filter((path) => path !== "");
}

export function sayOutcome(label: string, answer: string | string[]): string {
  const paths = chosenPaths(answer);
  return `${label}: ${paths.length === 0 ? "cancelled" : "chose " + paths.join(", ")}`;
}

class DialogBar {
  status = $state("");

  // Answers the chosen paths, none when the box was cancelled or failed.
  async run(entry: DialogEntry, label: string = entry.label): Promise<string[]> {
    this.status = `${label}: the box is up`;
    try {
      const answer = await ask(entry.request);
      this.status = sayOutcome(label, answer);
      return chosenPaths(answer);
    } catch (error) {
      this.status = `${label}: ${error}`;
      return [];
    }
  }
}

export const dialogBar = new DialogBar();
