import { describe, expect, it } from "vitest";
import { kinds } from "./associations";
import { is_claimed, kind_writes, program_writes, values_for, type Given } from "./associationsWindows";

const exe = "C:\\Program Files\\tolvane\\tolvane.exe";
const values = values_for(exe, "C:\\Program Files\\tolvane", "tolvane", "A client", true);

describe("the registry values on Windows", () => {
  it("writes a file kind's class, its opener and, when claimed, the extension's default", () => {
    expect(kind_writes(".torrent", "yes", values)).toEqual([
      { key: "Software\\Classes\\tolvane.torrent", name: "", value: "Torrent File" },
      { key: "Software\\Classes\\tolvane.torrent\\DefaultIcon", name: "", value: "C:\\Program Files\\tolvane\\torrent.ico,0" },
      { key: "Software\\Classes\\tolvane.torrent\\shell\\open\\command", name: "", value: '"C:\\Program Files\\tolvane\\tolvane.exe" "%1"' },
      { key: "Software\\Classes\\.torrent\\OpenWithProgids", name: "tolvane.torrent", value: "" },
      { key: "Software\\Classes\\Applications\\tolvane.exe\\SupportedTypes", name: ".torrent", value: "" },
      { key: "Software\\tolvane\\Capabilities\\FileAssociations", name: ".torrent", value: "tolvane.torrent" },
      { key: "Software\\Classes\\.torrent", name: "", value: "tolvane.torrent" },
    ]);
  });

  it("writes a link kind under its program id, and under the scheme itself only when claimed", () => {
    const unclaimed = kind_writes("magnet", "ask", values);
    expect(unclaimed.map((write) => write.key)).toEqual([
      "Software\\Classes\\tolvane.url.magnet",
      "Software\\Classes\\tolvane.url.magnet",
      "Software\\Classes\\tolvane.url.magnet\\DefaultIcon",
      "Software\\Classes\\tolvane.url.magnet\\shell\\open\\command",
      "Software\\tolvane\\Capabilities\\URLAssociations",
    ]);
    expect(unclaimed[1]).toEqual({ key: "Software\\Classes\\tolvane.url.magnet", name: "URL Protocol", value: "" });
    expect(unclaimed[2].value).toBe(`${exe},0`);
    expect(kind_writes("magnet", "yes", values).filter((write) => write.key.startsWith("Software\\Classes\\magnet"))).toHaveLength(4);
  });

  it.each<[Given, string[]]>([
    ["yes", [".torrent", ".tolvane", "magnet", "tolvane"]],
    ["own", [".tolvane", "tolvane"]],
    ["ask", []],
    ["no", []],
    [null, []],
  ])("the answer %s claims %j", (given, claimed) => {
    expect(kinds.filter((kind) => is_claimed(kind, given))).toEqual(claimed);
  });

  it("falls back to the program's icon without torrent.ico, and registers the program once", () => {
    const plain = values_for(exe, "C:\\Program Files\\tolvane", "tolvane", "A client", false);
    expect(plain.fileIcon).toBe(`${exe},0`);
    expect(program_writes(plain).at(-1)).toEqual({ key: "Software\\RegisteredApplications", name: "tolvane", value: "Software\\tolvane\\Capabilities" });
  });
});
