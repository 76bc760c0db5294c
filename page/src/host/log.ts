// One line of the page's own in the program's log. A log line that cannot be written is not worth
// troubling the caller with, so its failure is dropped here.
import { invoke } from "./invoke";

export function logLine(text: string): void {
  invoke("log_line", { text }).catch(() => {});
}
