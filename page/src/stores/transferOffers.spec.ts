import { describe, expect, it } from "vitest";
import { failed_offer, offer, read_answered, target_folder, with_phase, type Offer } from "./transferOffers";
import { classify, html_links, magnets_in, uri_list_texts } from "./transferSources";

const v1 = "c9e15763f722f23e98a29decdfae341b98d53056";
const v2 = "6a5ae5c7c0f1c1c13e4c3a86a4b1c5dd0d3f24ccf7a5d4d2b9f2a6f1e3c1b0a9";
// The same v1 hash in base32, as older links write it.
const v1Base32 = "ZHQVOY7XELZD5GFCTXWN7LRUDOMNKMCW";

describe("what a handed-over text is", () => {
  it.each([
    ["a torrent file's path", "/home/ana/Downloads/ubuntu.torrent", { kind: "file", path: "/home/ana/Downloads/ubuntu.torrent" }],
    ["any other absolute path, for the engine to read or refuse", "/home/ana/notes.txt", { kind: "file", path: "/home/ana/notes.txt" }],
    ["a magnet link with a display name", `magnet:?xt=urn:btih:${v1}&dn=Ubuntu%2024.04+desktop`, { kind: "magnet", name: "Ubuntu 24.04 desktop", v1, v2: "" }],
    ["a magnet link in base32", `magnet:?xt=urn:btih:${v1Base32}`, { kind: "magnet", name: "", v1, v2: "" }],
    ["a hybrid magnet link", `magnet:?xt=urn:btih:${v1.toUpperCase()}&xt=urn:btmh:1220${v2}`, { kind: "magnet", name: "", v1, v2 }],
    ["a magnet link in capitals", `MAGNET:?xt=urn:btih:${v1}`, { kind: "magnet", name: "", v1, v2: "" }],
    ["a magnet link with a broken escape in its name is still one, known by its hash", `magnet:?xt=urn:btih:${v1}&dn=%E0%A4%A`, { kind: "magnet", name: "", v1, v2: "" }],
    ["a tolvane file", "/home/ana/x.tolvane", { kind: "other" }],
    ["a tolvane link", "tolvane:open", { kind: "other" }],
    ["a web address", "https://example.org/a.torrent", { kind: "other" }],
    ["a relative path", "a.torrent", { kind: "other" }],
  ])("%s", (_name, given, expected) => {
    expect(classify(given)).toMatchObject(expected);
  });

  // What the engine's libtorrent would refuse, or take for a hash it is not, is refused as soon as
  // the text is read; the good forms stay links to download.
  it.each([
    ["a btih that is no hash at all", "magnet:?xt=urn:btih:zz"],
    ["a btih one short", `magnet:?xt=urn:btih:${v1.slice(1)}`],
    ["a btih one long", `magnet:?xt=urn:btih:${v1}a`],
    ["a btih of 40 letters that are not hexadecimal", `magnet:?xt=urn:btih:${"g".repeat(40)}`],
    ["an empty btih", "magnet:?xt=urn:btih:"],
    ["a base32 btih with letters base32 has not", `magnet:?xt=urn:btih:${v1Base32.slice(0, 31)}1`],
    ["a base32 btih of 32 digits", `magnet:?xt=urn:btih:${"0".repeat(32)}`],
    ["a btmh one short", `magnet:?xt=urn:btmh:1220${v2.slice(2)}`],
    ["a btmh one long", `magnet:?xt=urn:btmh:1220${v2}ab`],
    ["a btmh without its multihash prefix", `magnet:?xt=urn:btmh:${v2}`],
    ["a btmh of another hash function", `magnet:?xt=urn:btmh:1114${v1}`],
    ["a btmh that is not hexadecimal", `magnet:?xt=urn:btmh:1220${"x".repeat(64)}`],
    ["a hybrid whose btmh is bad", `magnet:?xt=urn:btih:${v1}&xt=urn:btmh:zz`],
    ["a hybrid whose btih is bad", `magnet:?xt=urn:btih:zz&xt=urn:btmh:1220${v2}`],
    ["a numbered exact topic that is bad", `magnet:?xt=urn:btih:${v1}&xt.2=urn:btih:zz`],
    ["a link without any info-hash", "magnet:?dn=nothing&tr=http%3A%2F%2F127.0.0.3%2Fannounce"],
    ["a link with another kind of hash only", `magnet:?xt=urn:sha1:${v1}`],
  ])("refuses %s at once, in the bar, in the engine's words", (_name, link) => {
    const { queue } = offer([], [classify(link)], [v1]);
    expect(queue).toEqual([expect.objectContaining({ source: link, kind: "magnet", phase: "failed", error: `not a magnet link: ${link}` })]);
  });

  it.each([
    ["hexadecimal", `magnet:?xt=urn:btih:${v1}`, v1, ""],
    ["hexadecimal in capitals", `magnet:?xt=urn:btih:${v1.toUpperCase()}`, v1, ""],
    ["base32", `magnet:?xt=urn:btih:${v1Base32}`, v1, ""],
    ["base32 in small letters", `magnet:?xt=urn:btih:${v1Base32.toLowerCase()}`, v1, ""],
    ["hybrid", `magnet:?xt=urn:btih:${v1}&xt=urn:btmh:1220${v2}`, v1, v2],
    ["v2 only", `magnet:?xt=urn:btmh:1220${v2}`, "", v2],
    ["v2 in capitals", `magnet:?xt=urn:btmh:1220${v2.toUpperCase()}`, "", v2],
    ["with a numbered exact topic", `magnet:?xt.1=urn:btih:${v1}`, v1, ""],
    ["with an escaped hash", `magnet:?xt=urn%3Abtih%3A%63${v1.slice(1)}`, v1, ""],
    ["with another kind of hash beside", `magnet:?xt=urn:ed2k:abc&xt=urn:btih:${v1}`, v1, ""],
  ])("offers a good link, %s, for download", (_name, link, wantedV1, wantedV2) => {
    const { queue } = offer([], [classify(link)], []);
    expect(queue).toEqual([expect.objectContaining({ source: link, kind: "magnet", phase: "ready", error: "", v1: wantedV1, v2: wantedV2 })]);
  });

  it("finds each magnet link once in pasted text", () => {
    const a = `magnet:?xt=urn:btih:${v1}`;
    const b = `magnet:?xt=urn:btmh:1220${v2}`;
    expect(magnets_in(`look: ${a}\n${b}\t${a} https://x.org`)).toEqual([a, b]);
    expect(magnets_in("nothing here")).toEqual([]);
  });

  it("takes local files and magnet links out of a uri-list, paths decoded", () => {
    const list = [
      "# dragged from a file manager",
      "file:///home/ana/My%20Torrents/r%C3%A9sum%C3%A9.torrent",
      "file://localhost/t/b.torrent\r",
      "file://nas/share/c.torrent",
      "https://example.org/d.torrent",
      `magnet:?xt=urn:btih:${v1}`,
      "file:///bad%E0%A4%A",
      "",
    ].join("\n");
    expect(uri_list_texts(list)).toEqual(["/home/ana/My Torrents/résumé.torrent", "/t/b.torrent", `magnet:?xt=urn:btih:${v1}`]);
  });

  it("finds the links WebKitGTK writes into a drop's HTML", () => {
    const dropped = `<a style="color: rgb(0, 0, 0);">file:///tmp/My%20Files/a.torrent</a><a href="magnet:?xt=urn:btih:${v1}&amp;dn=x">magnet:?xt=urn:btih:${v1}&amp;dn=x</a>`;
    expect(uri_list_texts(html_links(dropped))).toEqual(["/tmp/My Files/a.torrent", `magnet:?xt=urn:btih:${v1}&dn=x`]);
    expect(html_links("<b>nothing</b>")).toBe("");
  });
});

const file = (path: string) => classify(path);
const magnet = (link: string) => classify(link);
const read = { name: "Ubuntu", v1, v2: "", size: 4_000_000_000, files: 1 };

describe("the bar's queue", () => {
  it("queues several arrivals in order, each once, leaving out what is not a torrent", () => {
    const { queue, pointAt } = offer(
      [],
      [file("/t/a.torrent"), magnet(`magnet:?xt=urn:btih:${v1}&dn=Linux`), file("/t/a.torrent"), classify("tolvane:x"), file("/t/b.torrent")],
      [],
    );
    expect(queue.map((o) => [o.source, o.name, o.phase])).toEqual([
      ["/t/a.torrent", "a.torrent", "reading"],
      [`magnet:?xt=urn:btih:${v1}&dn=Linux`, "Linux", "ready"],
      ["/t/b.torrent", "b.torrent", "reading"],
    ]);
    expect(pointAt).toEqual([]);
  });

  it("names a magnet link by its hash when it has no display name", () => {
    expect(offer([], [magnet(`magnet:?xt=urn:btmh:1220${v2}`)], []).queue[0].name).toBe(v2);
  });

  it("points at a listed torrent instead of offering it again, by either of its hashes", () => {
    expect(offer([], [magnet(`magnet:?xt=urn:btih:${v1}`)], ["ff", v1])).toEqual({ queue: [], pointAt: [v1] });
    expect(offer([], [magnet(`magnet:?xt=urn:btih:${v1}&xt=urn:btmh:1220${v2}`)], [v2])).toEqual({ queue: [], pointAt: [v2] });
  });

  it("does not queue a magnet link of a torrent already waiting under another link", () => {
    const first = offer([], [magnet(`magnet:?xt=urn:btih:${v1}&dn=one`)], []).queue;
    expect(offer(first, [magnet(`magnet:?xt=urn:btih:${v1Base32}&dn=two`)], []).queue).toHaveLength(1);
  });

  it("fills a torrent file in from the engine's read, and only the one read", () => {
    const { queue } = offer([], [file("/t/a.torrent"), file("/t/b.torrent")], []);
    const after = read_answered(queue, "/t/b.torrent", read, []);
    expect(after.queue[0]).toEqual(queue[0]);
    expect(after.queue[1]).toMatchObject({ source: "/t/b.torrent", name: "Ubuntu", size: 4_000_000_000, files: 1, v1, phase: "ready" });
    // A read the store did not ask for (the connection page's test session reads too) changes nothing.
    expect(read_answered(after.queue, "/elsewhere.torrent", read, []).queue).toEqual(after.queue);
  });

  it("drops a read torrent that turns out to be listed, pointing at it, or waiting already", () => {
    const { queue } = offer([], [file("/t/a.torrent")], []);
    expect(read_answered(queue, "/t/a.torrent", read, [v1])).toEqual({ queue: [], pointAt: [v1] });
    const both = offer([], [magnet(`magnet:?xt=urn:btih:${v1}`), file("/t/a.torrent")], []).queue;
    expect(read_answered(both, "/t/a.torrent", read, []).queue.map((o) => o.kind)).toEqual(["magnet"]);
  });

  it("keeps a failure in the engine's words, and leaves ready offers alone", () => {
    const { queue } = offer([], [file("/t/a.torrent"), magnet(`magnet:?xt=urn:btih:${v1}`)], []);
    const failed = failed_offer(queue, "/t/a.torrent", "not a torrent file: bdecode error");
    expect(failed[0]).toMatchObject({ phase: "failed", error: "not a torrent file: bdecode error" });
    const link = queue[1].source;
    expect(failed_offer(failed, link, "x")[1].phase).toBe("ready");
    const adding = with_phase(failed, link, "adding");
    expect(failed_offer(adding, link, "not a held download folder")[1]).toMatchObject({ phase: "failed", error: "not a held download folder" });
  });

  it("goes into the chosen folder while it is held, else the first held one, else nowhere", () => {
    const chosen: Pick<Offer, "folder"> = { folder: "/b" };
    expect(target_folder(chosen, ["/a", "/b"])).toBe("/b");
    expect(target_folder(chosen, ["/a"])).toBe("/a");
    expect(target_folder({ folder: "" }, ["/a", "/b"])).toBe("/a");
    expect(target_folder({ folder: "" }, [])).toBe("");
  });
});
