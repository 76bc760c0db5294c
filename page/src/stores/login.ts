// What the login store decides from: the system's word on the login entry, and when the Settings page
// should offer to confirm the choice in the system's own settings.

// "on": an entry exists and runs; "off": it exists but the system keeps it from running; "absent": no
// entry; the empty text: the system could not be asked.
export type Says = "on" | "off" | "absent" | "";

// On Linux "notFound" is a file at the entry's name that is no login start of this program, such as
// the copy of the menu entry a desktop's startup settings make: "absent", so Yes writes the entry over
// it (and No removes it, see the store).
export function says_of_status(status: string): Says {
  if (status === "enabled") return "on";
  if (status === "requiresApproval") return "off";
  return "absent";
}

export function login_differs(installed: boolean, inFlight: number, says: Says, wanted: boolean): boolean {
  return installed && inFlight === 0 && says !== "" && wanted !== (says === "on");
}

// Windows keeps the entry as a value under the user's Run key, and whether it may run under a key of
// Explorer's own, whose first byte's lowest bit set means switched off.
export const run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
export const approved_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

export function run_value(executable: string, argument: string): string {
  return `"${executable}" ${argument}`;
}

export function says_of_run(value: string | null, expected: string, approved: number[] | null): Says {
  if (value !== expected) return "absent";
  return approved !== null && approved.length >= 1 && (approved[0] & 1) === 1 ? "off" : "on";
}
