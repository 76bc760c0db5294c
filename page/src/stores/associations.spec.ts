import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/fakeHost";
import { examplePaths } from "../host/examplePaths";
import { all_ours, bar_wanted, bundle_of, nothing_known, opener_of, type Answer, type Kind, type Opens } from "./associations";
import { Associations } from "./associations.svelte";
import { Settings } from "./settings.svelte";

const app = "/opt/tolvane/tolvane";
const installed = examplePaths();
const elsewhere = examplePaths({ location: "/home/ana/tolvane", executable: "/home/ana/tolvane/tolvane" });

let host: FakeHost;
// What the system opens each kind with, as launch_opens answers it; a claim changes it.
let system: Record<Kind, string | null>;

beforeEach(() => {
  system = { ".torrent": "/usr/bin/other-client", ".tolvane": app, magnet: null, tolvane: app };
  host = new FakeHost()
    .on("launch_opens", ({ name }) => system[name as Kind])
    .on("launch_claim", ({ name, app }) => {
      system[name as Kind] = app;
      return null;
    })
    .install();
});

afterEach(() => host.remove());

function store(answer: Answer = "ask"): Associations {
  const settings = new Settings();
  settings.settings.associations.default = answer;
  return new Associations(settings);
}

function opensOf(paths: Partial<Record<Kind, string>>): Opens {
  const opens = nothing_known();
  for (const [kind, path] of Object.entries(paths)) opens[kind as Kind] = opener_of(path);
  return opens;
}

describe("the bar rule", () => {
  const ours = opensOf({ ".torrent": app, ".tolvane": app, magnet: app, tolvane: app });
  const magnetElsewhere = opensOf({ ".torrent": app, ".tolvane": app, magnet: "/usr/bin/x", tolvane: app });
  const shouting = opensOf({ ".torrent": app.toUpperCase(), ".tolvane": app, magnet: "/OPT/tolvane/TOLVANE", tolvane: app });
  const oneUnknown = opensOf({ ".torrent": app, ".tolvane": app, tolvane: app });
  it.each<[string, boolean, Answer, Opens, boolean]>([
    ["ask, another program opens magnet links", false, "ask", magnetElsewhere, true],
    ["yes, another program opens magnet links", false, "yes", magnetElsewhere, true],
    ["no, another program opens magnet links", false, "no", magnetElsewhere, false],
    ["ask, all four ours", false, "ask", ours, false],
    ["ask, ours in another case", false, "ask", shouting, false],
    ["ask, one kind unknown", false, "ask", oneUnknown, true],
    ["dismissed", true, "ask", magnetElsewhere, false],
  ])("%s", (_name, dismissed, answer, opens, up) => {
    expect(bar_wanted(dismissed, answer, all_ours(opens, app))).toBe(up);
  });

  it.each([
    ["/Applications/tolvane.app/Contents/MacOS/tolvane", "macOS", "/Applications/tolvane.app"],
    ["/Users/a/x.app/b.app/Contents/MacOS/tolvane", "macOS", "/Users/a/x.app/b.app"],
    ["/Users/a/tolvane", "macOS", "/Users/a/tolvane"],
    ["/opt/tolvane.app/tolvane", "Linux", "/opt/tolvane.app/tolvane"],
  ] as const)("the bundle of %s on %s is %s", (executable, platform, bundle) => {
    expect(bundle_of(executable, platform)).toBe(bundle);
  });
});

describe("a copy that is not installed", () => {
  it("never asks the system, never raises the bar, and ignores a choice", async () => {
    const associations = store("ask");
    await associations.start(elsewhere);
    await associations.choose("yes");
    host.emit("window:focus", true);
    expect(associations.installed).toBe(false);
    expect(associations.bannerUp).toBe(false);
    expect(associations.answer).toBe("ask");
    expect(host.calls.filter((call) => call.command !== "log_line")).toEqual([]);
  });
});

describe("the installed copy", () => {
  it("raises the bar while another program opens .torrent files, and No stores no, lowers it and claims nothing", async () => {
    const associations = store("ask");
    await associations.start(installed);
    expect(associations.bannerUp).toBe(true);
    expect(associations.opens[".torrent"]).toEqual({ program: "other-client", executable: "/usr/bin/other-client" });
    await associations.choose("no");
    expect(associations.answer).toBe("no");
    expect(associations.bannerUp).toBe(false);
    expect(host.callsOf("launch_claim")).toEqual([]);
    expect(host.logged()).toEqual([
      "associations: pass, answer ask",
      `associations: opens .torrent with /usr/bin/other-client, .tolvane with ${app}, magnet with nothing, tolvane with ${app}`,
      "associations: bar up",
      "associations: the user chose no",
      "associations: pass, answer no, just given",
      `associations: opens .torrent with /usr/bin/other-client, .tolvane with ${app}, magnet with nothing, tolvane with ${app}`,
      "associations: bar down",
    ]);
  });

  it("claims on Yes only the kinds that open with something else, and lowers the bar", async () => {
    const associations = store("ask");
    await associations.start(installed);
    await associations.choose("yes");
    expect(host.callsOf("launch_claim").map((call) => call.args)).toEqual([
      { name: ".torrent", app },
      { name: "magnet", app },
    ]);
    expect(host.logged()).toContain(`associations: claimed .torrent from /usr/bin/other-client for ${app}`);
    expect(host.logged()).toContain(`associations: claimed magnet from nothing for ${app}`);
    expect(associations.bannerUp).toBe(false);
    // Claiming again finds everything ours and claims nothing.
    await associations.choose("yes");
    expect(host.callsOf("launch_claim")).toHaveLength(2);
  });

  it("raises the bar again at the next focus when another program takes a kind, without claiming it back", async () => {
    const associations = store("yes");
    system = { ".torrent": app, ".tolvane": app, magnet: app, tolvane: app };
    await associations.start(installed);
    expect(associations.bannerUp).toBe(false);
    system.magnet = "/usr/bin/other-client";
    host.emit("window:focus", false);
    host.emit("window:focus", true);
    await vi.waitFor(() => expect(associations.bannerUp).toBe(true));
    expect(host.logged().slice(2)).toEqual([
      "associations: pass, answer yes",
      `associations: opens .torrent with ${app}, .tolvane with ${app}, magnet with /usr/bin/other-client, tolvane with ${app}`,
      "associations: bar up",
    ]);
    expect(host.callsOf("launch_claim")).toEqual([]);
    await associations.choose("yes");
    expect(host.callsOf("launch_claim").map((call) => call.args)).toEqual([{ name: "magnet", app }]);
    expect(associations.bannerUp).toBe(false);
  });

  it("keeps the bar down for the rest of the run once closed", async () => {
    const associations = store("ask");
    await associations.start(installed);
    associations.dismiss();
    host.emit("window:focus", true);
    await associations.choose("ask");
    expect(associations.bannerUp).toBe(false);
    expect(host.logged()).toContain("associations: bar closed");
    expect(host.logged()).not.toContain("associations: bar down");
  });

  it("keeps the answer and the bar when a claim fails, and what it knew of the kinds", async () => {
    host.on("launch_claim", () => Promise.reject("launch: xdg-mime: no method available for setting defaults"));
    const associations = store("ask");
    await associations.start(installed);
    await associations.choose("yes");
    expect(associations.answer).toBe("yes");
    expect(associations.bannerUp).toBe(true);
    expect(associations.opens[".torrent"]?.executable).toBe("/usr/bin/other-client");
    expect(host.logged().slice(-2)).toEqual(["associations: pass, answer yes, just given", "associations: trouble, launch: xdg-mime: no method available for setting defaults"]);
  });

  it("takes a kind it could not ask about as opened by nothing, and asks about the others", async () => {
    system = { ".torrent": app, ".tolvane": app, magnet: app, tolvane: app };
    host.on("launch_opens", ({ name }) => (name === "magnet" ? Promise.reject("launch: xdg-mime ran too long") : system[name as Kind]));
    const associations = store("ask");
    await associations.start(installed);
    expect(associations.opens.magnet).toBeNull();
    expect(associations.opens.tolvane?.executable).toBe(app);
    expect(associations.bannerUp).toBe(true);
    expect(host.logged()).toContain("associations: could not ask what opens magnet, launch: xdg-mime ran too long");
  });
});
