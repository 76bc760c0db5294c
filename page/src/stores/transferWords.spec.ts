import { describe, expect, it } from "vitest";
import { time_units } from "$plinth/index";
import { current_rates, list_order, overall_rates, percent, say_left, say_ratio, say_rate, say_state, say_title, standing, type Transfer } from "./transferWords";

const base: Transfer = {
  id: "aa",
  folder: "/home/ana/Downloads/tolvane",
  name: "ubuntu.iso",
  state: "downloading",
  paused: false,
  size: 1000,
  done: 0,
  down_rate: 0,
  up_rate: 0,
  received: 0,
  sent: 0,
  received_ever: 0,
  sent_ever: 0,
  peers: 1,
  seeds: 0,
  error: "",
  file: "",
};

const with_ = (fields: Partial<Transfer>): Transfer => ({ ...base, ...fields });

describe("a row's state", () => {
  it.each([
    ["checking the files", { state: "checking_files" }, "checking files", "checking"],
    ["checking resume data reads as checking files", { state: "checking_resume_data" }, "checking files", "checking"],
    ["a magnet link without metadata", { state: "downloading_metadata" }, "fetching metadata", "metadata"],
    ["downloading", { state: "downloading" }, "downloading", "downloading"],
    ["finished", { state: "finished" }, "finished", "seeding"],
    ["seeding", { state: "seeding" }, "seeding", "seeding"],
    ["taken but not reported yet", { state: "queued" }, "queued", "queued"],
    ["paused while downloading", { state: "downloading", paused: true }, "paused", "paused"],
    ["paused while seeding", { state: "seeding", paused: true }, "paused", "paused"],
    ["an error in libtorrent's words outranks paused", { paused: true, error: "No space left on device" }, "No space left on device", "error"],
    ["an error with the file it concerns", { error: "Permission denied", file: "big/part2.bin" }, "Permission denied: big/part2.bin", "error"],
    ["a state the page does not know is shown as the engine names it", { state: "allocating_space" }, "allocating space", "downloading"],
  ])("%s", (_name, fields, words, kind) => {
    expect(say_state(with_(fields))).toBe(words);
    expect(standing(with_(fields))).toBe(kind);
  });
});

describe("progress", () => {
  it.each([
    [0, 1000, 0],
    [999, 1000, 99], // rounded down: 100% only when every byte is there
    [1000, 1000, 100],
    [5, 0, 0], // no metadata yet: nothing to count
    [2 ** 52, 2 ** 53, 50],
  ])("%i of %i bytes is %i%%", (done, size, whole) => {
    expect(percent({ done, size })).toBe(whole);
  });
});

describe("rates, time left and ratio", () => {
  it.each([
    [0, ""],
    [1, "1 byte/s"],
    [9999, "9999 bytes/s"],
    [2_150_000, "2099 KB/s"],
    [340.7, "340 bytes/s"],
  ])("a rate of %d bytes a second reads %j", (rate, words) => {
    expect(say_rate(rate)).toBe(words);
  });

  const { second, minute, hour, day } = time_units;
  it.each([
    ["under a minute", { size: 1000, done: 0, down_rate: 100 }, "10 s"],
    ["with no peer left, whatever the fading average says", { down_rate: 100, peers: 0 }, "\u221e"],
    ["a rest of a second is rounded up", { size: 1000, done: 0, down_rate: 999 }, "2 s"],
    ["minutes and seconds", { size: (5 * minute + 3 * second) / 1000, down_rate: 1 }, "5 min 3 s"],
    ["hours and minutes", { size: (2 * hour + 7 * minute) / 1000, down_rate: 1 }, "2 h 7 min"],
    ["days and hours", { size: (3 * day + 4 * hour) / 1000, down_rate: 1 }, "3 d 4 h"],
    ["standing still", { down_rate: 0 }, "\u221e"],
    ["too far off to say", { size: 101 * day, down_rate: 1000 }, "\u221e"],
    ["all there", { done: 1000, down_rate: 50 }, ""],
    ["paused", { paused: true, down_rate: 50 }, ""],
    ["in error", { error: "No space left on device", down_rate: 50 }, ""],
    ["seeding", { state: "seeding", down_rate: 50 }, ""],
    ["fetching metadata", { state: "downloading_metadata", size: 0, down_rate: 50 }, ""],
  ])("time left %s", (_name, fields, words) => {
    expect(say_left(with_(fields))).toBe(words);
  });

  it("counts nothing as moving while no peer is connected", () => {
    expect(current_rates({ down_rate: 995, up_rate: 10, peers: 0 })).toEqual({ down: 0, up: 0 });
    expect(current_rates({ down_rate: 995, up_rate: 10, peers: 2 })).toEqual({ down: 995, up: 10 });
  });

  it.each([
    ["nothing either way", { sent_ever: 0, received_ever: 0, done: 0 }, "0.00"],
    ["downloaded, sent half", { sent_ever: 500, received_ever: 1000, done: 1000 }, "0.50"],
    ["seeding files that were there, against what is there", { sent_ever: 3000, received_ever: 0, done: 1000 }, "3.00"],
    ["more received than kept (pieces failed their check)", { sent_ever: 600, received_ever: 1200, done: 1000 }, "0.50"],
    ["just resumed: the counts since the start are nought, the whole ones are not", { sent: 0, received: 0, sent_ever: 2000, received_ever: 1000, done: 1000 }, "2.00"],
  ])("ratio with %s", (_name, fields, words) => {
    expect(say_ratio(fields)).toBe(words);
  });
});

describe("the window's title", () => {
  it("says only the name while nothing moves, and both rates while anything does", () => {
    const quiet = overall_rates([with_({}), with_({ state: "seeding", down_rate: 995, peers: 0 })]);
    expect(say_title("tolvane", quiet)).toBe("tolvane");
    const busy = overall_rates([with_({ down_rate: 2_150_000, up_rate: 100 }), with_({ up_rate: 348_160 }), with_({ up_rate: 5, peers: 0 })]);
    expect(busy).toEqual({ down: 2_150_000, up: 348_260 });
    expect(say_title("tolvane", busy)).toBe("tolvane \u2193 2099 KB/s \u2191 340 KB/s");
    expect(say_title("tolvane", { down: 0, up: 1 })).toBe("tolvane \u2193 0 bytes/s \u2191 1 byte/s");
  });
});

describe("the list's order", () => {
  it("goes by name, numbers as numbers and case aside, and by id between equal names", () => {
    const rows = [
      { name: "b", id: "1" },
      { name: "Disc 10", id: "2" },
      { name: "disc 9", id: "3" },
      { name: "a", id: "5" },
      { name: "a", id: "4" },
    ];
    expect(rows.sort(list_order).map((row) => row.id)).toEqual(["4", "5", "1", "3", "2"]);
  });
});
