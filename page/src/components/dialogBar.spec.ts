import { describe, expect, it } from "vitest";
import { sayOutcome } from "./dialogBar.svelte";

describe("the dialog bar's status", () => {
  it.each([
    ["Save a torrent", "", "Save a torrent: cancelled"],
    ["Open torrents", [], "Open torrents: cancelled"],
    ["Choose folders", ["/a", "", "/b c"], "Choose folders: chose /a, /b c"],
    ["File, Open\u2026", "/x.torrent", "File, Open\u2026: chose /x.torrent"],
  ])("%s answering %j", (label, answer, status) => {
    expect(sayOutcome(label, answer)).toBe(status);
  });
});
