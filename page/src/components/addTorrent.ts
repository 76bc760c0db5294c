// "Add torrent…": the system's open panel for torrent files, starting in Downloads; what is chosen
// goes to the confirmation bar.
import { invoke } from "../host/invoke";
import { logLine } from "../host/log";
import { failureText } from "../host/outcome";
import { downloads_folder } from "../host/paths";
import { transfers } from "../stores/transfers.svelte";

export async function chooseTorrents(): Promise<void> {
  try {
    const start = await downloads_folder().catch(() => "");
    const chosen = await invoke("dialog_open", { folder: false, either: false, multiple: true, start, kind: "Torrent files", extensions: ["torrent"] });
    transfers.offerTexts(chosen.filter((path) => path !== ""));
  } catch (failure) {
    logLine(`downloads: the open panel failed, ${failureText(failure)}`);
  }
}
