import { describe, expect, it } from "vitest";
import { update_status } from "./updateStatus";

const found = { version: "0.2.0", tick: Date.UTC(2026, 9, 22, 18, 30), size: 1, sha256: "" };
const now = Date.UTC(2026, 9, 24, 12);

describe("update_status", () => {
  it.each([
    ["what was found", found, false, "", "tolvane 0.2.0 released 2026-Oct-22"],
    ["what is downloading", found, true, "2026oct22", "tolvane 0.2.0 released 2026-Oct-22, Downloading..."],
    ["when it last checked", null, false, "2026oct22.1830", "Last checked 1 day ago"],
    ["nothing before a first check", null, false, "", ""],
    ["nothing for a last check it cannot read", null, false, "2026oct22.0", ""],
  ])("says %s", (_, sidecar, installing, last, text) => {
    expect(update_status("tolvane", sidecar, installing, last, now)).toBe(text);
  });
});
