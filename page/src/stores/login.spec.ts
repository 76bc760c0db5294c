import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/fakeHost";
import { examplePaths } from "../host/examplePaths";
import { run_value, says_of_run, type Says } from "./login";
import { Login } from "./login.svelte";
import { Settings } from "./settings.svelte";

const installed = examplePaths();
const elsewhere = examplePaths({ location: "/home/ana/tolvane", executable: "/home/ana/tolvane/tolvane" });

type Status = "notRegistered" | "enabled" | "requiresApproval" | "notFound";

let host: FakeHost;
let status: Status;
// A file at the entry's name that the host cannot read.
let unreadable: boolean;

beforeEach(() => {
  status = "notRegistered";
  unreadable = false;
  host = new FakeHost()
    .on("login_status", () =>
      unreadable ? Promise.reject("login: could not read /home/ana/.config/autostart/tolvane.desktop: Permission denied (os error 13)") : status,
    )
    .on("login_register", () => {
      // An entry the system has switched off stays off when it is written again.
      if (status !== "requiresApproval") status = "enabled";
      return null;
    })
    .on("login_unregister", () => {
      status = "notRegistered";
      unreadable = false;
      return null;
    })
    .on("login_settings", () => null)
    .install();
});

afterEach(() => host.remove());

function store(wanted: boolean): Login {
  const settings = new Settings();
  settings.settings.login.start = wanted;
  return new Login(settings);
}

function changes(): string[] {
  return host.calls.filter((call) => call.command === "login_register" || call.command === "login_unregister").map((call) => call.command);
}

describe("a choice on the Settings page", () => {
  it.each<[string, Status, boolean, boolean, string[], Status, boolean]>([
    ["yes with no entry writes one", "notRegistered", false, true, ["login_register"], "enabled", false],
    ["yes with the entry switched off writes nothing", "requiresApproval", false, true, [], "requiresApproval", true],
    ["yes with the entry on writes nothing", "enabled", false, true, [], "enabled", false],
    ["no with the entry switched off removes it", "requiresApproval", true, false, ["login_unregister"], "notRegistered", false],
    ["no with the entry on removes it", "enabled", true, false, ["login_unregister"], "notRegistered", false],
    ["no with no entry removes nothing", "notRegistered", true, false, [], "notRegistered", false],
    // Another tool's entry at the same name, such as a desktop's copy of the menu entry.
    ["yes with another tool's entry writes ours over it", "notFound", false, true, ["login_register"], "enabled", false],
    ["no with another tool's entry removes it", "notFound", true, false, ["login_unregister"], "notRegistered", false],
  ])("%s", async (_name, before, wanted, choice, calls, after, differs) => {
    status = before;
    const login = store(wanted);
    await login.start(installed, "--login");
    await login.choose(choice);
    expect(changes()).toEqual(calls);
    expect(status).toBe(after);
    expect(login.wanted).toBe(choice);
    expect(login.differs).toBe(differs);
  });

  it("no removes an entry the host cannot read", async () => {
    unreadable = true;
    const login = store(true);
    await login.start(installed, "--login");
    expect(login.differs).toBe(false);
    await login.choose(false);
    expect(changes()).toEqual(["login_unregister"]);
    expect(host.logged().slice(-3)).toEqual(["login: removed the entry", "login: the system says absent, the answer is no", "login: the system now says absent"]);
    expect(login.differs).toBe(false);
  });

  it("logs the choice, what it did and what the system says afterwards", async () => {
    const login = store(false);
    await login.start(installed, "--login");
    await login.choose(true);
    expect(host.logged()).toEqual([
      "login: the system says absent, the answer is no",
      "login: the user chose yes",
      "login: wrote the entry",
      "login: the system says on, the answer is yes",
      "login: the system now says on",
    ]);
  });

  it("keeps differs false while a choice is in flight", async () => {
    status = "requiresApproval";
    const login = store(false);
    await login.start(installed, "--login");
    expect(login.differs).toBe(false);
    let answer!: (value: Status) => void;
    host.on("login_status", () => new Promise<Status>((resolve) => (answer = resolve)));
    const choice = login.choose(true);
    // Wanted yes with the entry off would differ, but the choice is not finished.
    expect(login.wanted).toBe(true);
    expect(login.differs).toBe(false);
    await vi.waitFor(() => expect(answer).toBeTypeOf("function"));
    answer("requiresApproval");
    host.on("login_status", () => status);
    await choice;
    expect(login.differs).toBe(true);
  });

  it("writes a failure to change the entry as trouble and still reads again", async () => {
    host.on("login_register", () => Promise.reject("login: could not write /home/ana/.config/autostart/tolvane.desktop: Permission denied (os error 13)"));
    const login = store(false);
    await login.start(installed, "--login");
    await login.choose(true);
    expect(host.logged().slice(-2)).toEqual([
      "login: trouble, login: could not write /home/ana/.config/autostart/tolvane.desktop: Permission denied (os error 13)",
      "login: the system now says absent",
    ]);
    expect(login.differs).toBe(true);
  });
});

describe("start", () => {
  it("shows a setting of yes with no entry as a difference and writes nothing", async () => {
    const login = store(true);
    await login.start(installed, "--login");
    expect(login.differs).toBe(true);
    expect(changes()).toEqual([]);
  });

  it("reads again when the window gains focus", async () => {
    const login = store(true);
    await login.start(installed, "--login");
    status = "enabled";
    host.emit("window:focus", true);
    await vi.waitFor(() => expect(login.differs).toBe(false));
    expect(host.logged()).toContain("login: the system says on, the answer is yes");
  });

  it("knows nothing when the system cannot be asked, so nothing differs", async () => {
    host.on("login_status", () => Promise.reject("login: could not read /home/ana/.config/autostart/tolvane.desktop: Is a directory (os error 21)"));
    const login = store(true);
    await login.start(installed, "--login");
    expect(login.differs).toBe(false);
    expect(host.logged()).toEqual(["login: could not read, login: could not read /home/ana/.config/autostart/tolvane.desktop: Is a directory (os error 21)"]);
  });

  it("leaves a copy that is not installed out of it", async () => {
    const login = store(true);
    await login.start(elsewhere, "--login");
    await login.choose(false);
    host.emit("window:focus", true);
    expect(login.installed).toBe(false);
    expect(login.wanted).toBe(true);
    expect(login.differs).toBe(false);
    expect(host.calls.filter((call) => call.command.startsWith("login_"))).toEqual([]);
  });
});

describe("the confirm link", () => {
  it("opens the system's settings, and writes a failure to the log", async () => {
    const login = store(true);
    await login.openSettings();
    host.on("login_settings", () => Promise.reject("login: xdg-open: no method available for opening '/home/ana/.config/autostart'"));
    await login.openSettings();
    expect(host.callsOf("login_settings")).toHaveLength(2);
    expect(host.logged()).toEqual(["login: could not open the system's settings, login: xdg-open: no method available for opening '/home/ana/.config/autostart'"]);
  });
});

describe("the Run key's word on Windows", () => {
  const expected = run_value("C:\\Program Files\\tolvane\\tolvane.exe", "--login");
  it.each<[string, string | null, number[] | null, Says]>([
    ["no value", null, null, "absent"],
    ["another program's command", '"C:\\Old\\tolvane.exe" --login', null, "absent"],
    ["this program without approval data", expected, null, "on"],
    ["approved", expected, [2, 0, 0], "on"],
    ["switched off", expected, [3, 0, 0], "off"],
    ["empty approval data", expected, [], "on"],
  ])("%s", (_name, value, approved, says) => {
    expect(says_of_run(value, expected, approved)).toBe(says);
  });
});
