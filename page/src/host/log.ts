// One line of the page's own in the program's log. A log line that cannot be written is not worth
// troubling the caller with, so its failure is dropped here.
import { invoke } from "./invoke";

export function logLine(text: string): void {
  invoke("log_line", { text }).catch(() => {});
}

// Where the log is kept: tolvane-logs in the home folder when the person keeps a log and the home
// folder is known, otherwise nowhere (the empty text).
export function logFolder(record: boolean, home: string): string {
  return record && home !== "" ? `${home}/tolvane-logs` : "";
}
