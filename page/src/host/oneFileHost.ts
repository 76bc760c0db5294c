// A fake host whose disk holds one file, for the tests of code that reads and writes it: a read gives
// the file's bytes, or fails with the text the test put there instead; a write replaces the bytes; a
// text handed down for the exit is taken. Only tests import this.
import { FakeHost } from "./fakeHost";

export function oneFileHost(file: () => Uint8Array | string, replace: (bytes: Uint8Array) => void): FakeHost {
  return new FakeHost()
    .on("disk_read", () => {
      const now = file();
      if (typeof now === "string") throw now;
      return now.slice().buffer;
    })
    .on("disk_write", ({ data }) => {
      replace(new Uint8Array(data));
      return null;
    })
    .on("desktop_exit_hold", () => null);
}
