import { describe, expect, it } from "vitest";
import { Data } from "./data";

// Node's own encoder, as an independent reference; the page's types leave Node out.
declare const Buffer: { from(bytes: Uint8Array): { toString(encoding: "hex" | "base64"): string } };

const abc = new Uint8Array([0x61, 0x62, 0x63]);

describe("Data text forms", () => {
  it.each([
    ["abc", [0x61, 0x62, 0x63], { base16: "616263", base32: "MFRGG", base62: "OM9Y", base64: "YWJj" }],
    ["no bytes", [], { base16: "", base32: "", base62: "", base64: "" }],
    ["0 and 255", [0, 255], { base16: "00ff", base32: "AD7Q", base62: "1Fz", base64: "AP8=" }],
    ["one 0", [0], { base16: "00", base32: "AA", base62: "11", base64: "AA==" }],
    ["255 255", [255, 255], { base16: "ffff", base32: "777Q", base62: "iiiz", base64: "//8=" }],
  ])("writes and reads back %s", (_name, bytes, forms) => {
    const data = new Data({ array: new Uint8Array(bytes) });
    for (const [form, text] of Object.entries(forms)) {
      expect(data[form as keyof typeof forms], form).toBe(text);
      const read = new Data({ [form]: text });
      expect([...read.array], form).toEqual(bytes);
      expect(read[form as keyof typeof forms]).toBe(text);
    }
  });

  it("agrees with the platform's own hex and base64 over random bytes of every length to 200", () => {
    for (let length = 0; length <= 200; length++) {
      const data = new Data({ random: length });
      const platform = Buffer.from(data.array);
      expect(data.base16).toBe(platform.toString("hex"));
      expect(data.base64).toBe(platform.toString("base64"));
      for (const form of ["base16", "base32", "base62", "base64"] as const) {
        expect([...new Data({ [form]: data[form] }).array], `${form} of ${data.base16}`).toEqual([...data.array]);
      }
    }
  });

  it.each([
    ["base16", "00FF"], // upper case
    ["base16", "0ff"], // odd length
    ["base16", "0g"],
    ["base16", "+1"],
    ["base32", "MFRGH"], // the last character carries bits that are not zero
    ["base32", "mfrgg"],
    ["base32", "MFRGG==="],
    ["base62", "OM9i"], // the last digit's four bits leave no whole byte behind
    ["base62", "OM9Y1"],
    ["base62", "OM9Y-"],
    ["base62", "0"], // too few bits for a byte, yet no bytes are written as the empty text
    ["base64", "YWJ"], // padding left out
    ["base64", "YW Jj"],
    ["base64", "YWJk="],
    ["base64", "YWJ="], // the last character carries bits that are not zero
    ["base64", "YWJj\n"],
  ])("refuses %s %j", (form, text) => {
    expect(() => new Data({ [form]: text })).toThrow(new Error(`not ${form}: ${JSON.stringify(text)}`));
  });

  it("refuses a text form that is not text", () => {
    expect(() => new Data({ base16: 12 as unknown as string })).toThrow(new Error("not base16: 12"));
  });
});

describe("Data as text", () => {
  it("brings text to Normalization Form C and encodes it as UTF-8", () => {
    const data = new Data({ text: "e\u0301 \u{1F552}" });
    expect(data.base16).toBe("c3a920f09f9592");
    expect(data.text).toBe("\u00e9 \u{1F552}");
  });

  it("reads bytes back as text, keeping a byte-order mark", () => {
    expect(new Data({ base16: "efbbbf61" }).text).toBe("\uFEFFa");
    expect(new Data({ array: abc }).text).toBe("abc");
  });

  it("refuses bytes that are UTF-8 but not in Normalization Form C", () => {
    expect(() => new Data({ base16: "65cc81" }).text).toThrow(new Error("not text in Normalization Form C: 65cc81"));
  });

  it("refuses bytes that are not UTF-8 with the platform's decoding error", () => {
    expect(() => new Data({ base16: "ff" }).text).toThrow(TypeError);
    expect(() => new Data({ base16: "eda080" }).text).toThrow(TypeError); // an encoded surrogate
  });

  it("refuses text with a lone surrogate", () => {
    expect(() => new Data({ text: "a\uD800" })).toThrow(new Error('not text: "a\\ud800"'));
    expect(() => new Data({ text: "\uDC00a" })).toThrow(new Error('not text: "\\udc00a"'));
  });
});

describe("Data made from its sources", () => {
  it("uses an array as it is and sees a whole buffer as bytes", () => {
    const array = new Uint8Array([1, 2, 3]);
    expect(new Data({ array }).array).toBe(array);
    const buffer = new Uint8Array([4, 5]).buffer;
    expect([...new Data({ buffer }).array]).toEqual([4, 5]);
  });

  it("takes the first present source in its order", () => {
    expect(new Data({ array: abc, text: "x" }).text).toBe("abc");
    expect(new Data({ text: "x", base16: "ff" }).text).toBe("x");
    expect(new Data({ base64: "AA==", random: 5 }).size).toBe(1);
    expect(new Data({ array: undefined, base32: "MFRGG" }).text).toBe("abc");
  });

  it.each([
    [{}, "{}"],
    [{ bytes: [1] }, '{"bytes":[1]}'],
    [{ array: [1, 2] }, '{"array":[1,2]}'],
    [{ buffer: "ab" }, '{"buffer":"ab"}'],
    [null, "null"],
  ])("refuses %j", (source, json) => {
    expect(() => new Data(source as never)).toThrow(
      new Error("Data takes one of array, buffer, text, base16, base32, base62, base64, or random: " + json),
    );
  });

  it("fills random bytes in chunks across the whole array", () => {
    const data = new Data({ random: 200000 });
    expect(data.size).toBe(200000);
    // Chances that a filled chunk of 4096 bytes is all zero are nil.
    for (const start of [0, 65536, 131072, 195904]) {
      expect(data.array.subarray(start, start + 4096).some((byte) => byte !== 0)).toBe(true);
    }
    expect(new Data({ random: 32 }).base16).not.toBe(new Data({ random: 32 }).base16);
    expect(new Data({ random: 0 }).size).toBe(0);
  });

  it.each([[-1], [1.5], [NaN], ["3"]])("refuses a random count of %j", (count) => {
    expect(() => new Data({ random: count as number })).toThrow(new Error("not a count: " + String(count)));
  });

  it("names its type Data", () => {
    expect(Object.prototype.toString.call(new Data({ array: abc }))).toBe("[object Data]");
  });
});

describe("Data parts", () => {
  it("gets bytes by index and refuses any other index", () => {
    const data = new Data({ array: abc });
    expect(data.get(0)).toBe(0x61);
    expect(data.get(2)).toBe(0x63);
    for (const index of [-1, 3, 1.5, NaN]) {
      expect(() => data.get(index)).toThrow(new Error(`no byte ${index} in 3 bytes`));
    }
  });

  it("shares bytes in clipView and not in clipCopy", () => {
    const array = new Uint8Array([1, 2, 3, 4, 5]);
    const source = new Data({ array });
    const view = source.clipView(1, 4);
    const copy = source.clipCopy(1, 4);
    expect(view.base16).toBe("020304");
    expect(copy.base16).toBe("020304");
    array[2] = 9;
    expect(view.get(1)).toBe(9);
    expect(copy.get(1)).toBe(3);
    expect(source.clipView(5, 5).size).toBe(0);
    expect(view.clipView(1, 3).base16).toBe("0904");
  });

  it.each([
    [0, 6], [4, 3], [-1, 2], [1.5, 2], [0, NaN], [6, 6],
  ])("refuses the clip %j to %j of 5 bytes", (start, end) => {
    const data = new Data({ base16: "0102030405" });
    const message = `not a clip of 5 bytes: ${start} to ${end}`;
    expect(() => data.clipView(start, end)).toThrow(new Error(message));
    expect(() => data.clipCopy(start, end)).toThrow(new Error(message));
  });
});
