import { render } from "svelte/server";
import { describe, expect, it } from "vitest";
import KeyValues from "./KeyValues.svelte";

describe("KeyValues", () => {
  it("shows every pair in order, an empty value included, with its text escaped", () => {
    const { body } = render(KeyValues, {
      props: { rows: [["Local IPv4 address", "192.168.1.20 on eth0"], ["DNS64", ""], ["Torrent file", "<a&b>.torrent"]] },
    });
    const pairs = [...body.matchAll(/<dt[^>]*>(.*?)<\/dt>\s*<dd[^>]*data-key="(.*?)"[^>]*>(.*?)<\/dd>/g)].map((m) => [m[1], m[2], m[3]]);
    expect(pairs).toEqual([
      ["Local IPv4 address", "Local IPv4 address", "192.168.1.20 on eth0"],
      ["DNS64", "DNS64", ""],
      ["Torrent file", "Torrent file", "&lt;a&amp;b>.torrent"],
    ]);
  });
});
