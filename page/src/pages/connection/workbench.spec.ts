import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as laptop from "./fixtures/laptop";
import { recorded_host } from "./fixtures/fake_host";
import { StickTimer } from "./stick";
import type { Invoke } from "./probes";
import { Workbench } from "./workbench.svelte";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance"] });
});
afterEach(() => {
  vi.useRealTimers();
});

// `write` answers disk_write in place of the recorded host, whose answers are keyed by the bytes.
function laptop_workbench(choose_file: (name: string) => Promise<string> = async () => "", write?: (path: string, data: number[]) => Promise<null>) {
  const { invoke: recorded, asked } = recorded_host(laptop.answers);
  const invoke = ((command: string, args: { path: string; data: number[] }) =>
    command === "disk_write" && write ? write(args.path, args.data) : recorded(command as "disk_write", args)) as Invoke;
  const draws = [...laptop.draws];
  const engine = { listen: () => {}, send: () => Promise.reject("the engine is not running") };
  const workbench = new Workbench({
    invoke,
    platform: "Linux",
    product: "tolvane",
    services: {
      stun: ["stun.tolvane.example:3478", "stun.cloudflare.com:3478"],
      reflectors: { ip4: "https://ip4.tolvane.example/", ip6: "https://ip6.tolvane.example/" },
    },
    version: async () => "0.1.0",
    now: () => laptop.moment,
    random: () => draws.shift() ?? 0,
    choose_file,
    session: { engine, choose_torrent: async () => [] },
  });
  return { workbench, asked };
}

describe("the workbench", () => {
  it("runs one check at a time, keeps the old rows until the new check is stored, and logs its report", async () => {
    const { workbench, asked } = laptop_workbench();
    const first = workbench.run();
    const second = workbench.run();
    expect(workbench.checking).toBe(true);
    expect(workbench.rows[0]).toEqual(["Local IPv4 address", ""]);
    await vi.advanceTimersByTimeAsync(5000);
    await Promise.all([first, second]);
    expect(asked.filter((key) => key.startsWith("net_interfaces"))).toHaveLength(1);
    expect(workbench.checking).toBe(false);
    expect(workbench.rows[0]).toEqual(["Local IPv4 address", "192.168.1.20 on eth0, private"]);
    // The check's report, then the section on the NAT and the router after it.
    expect(workbench.log).toBe(laptop.report.replace(/\n$/, "") + "\n\n" + laptop.nat_report.replace(/\n$/, ""));
  });

  it("puts the session's entries after the report, set apart, and gives the page text", async () => {
    const { workbench } = laptop_workbench();
    const running = workbench.run();
    await vi.advanceTimersByTimeAsync(5000);
    await running;
    await workbench.session.start();
    const text = workbench.text;
    expect(text.startsWith("Local IPv4 address: 192.168.1.20 on eth0, private\n")).toBe(true);
    // The check's rows and the session's stay together; the rows beyond the page's own follow them.
    expect(text).toContain("\nShared address space: none on the default route, only on tailscale0, a mesh VPN's\nTorrent file: none\nInfo-hash: \nSession: running on port ");
    expect(text).toContain("\nAlerts: \nCan peers reach me?: Only peers you contacted first");
    expect(text).toContain("\nDouble NAT: no, the router's external address is the public one\n\n2026-10-22T18:30:05Z, tolvane 0.1.0 on Linux\n");
    expect(workbench.log.endsWith("unless a port is mapped on the router.\n\n2026-10-22T18:30:05Z, session on port 49152\nengine: the engine is not running")).toBe(true);
  });
});

describe("saving the last check", () => {
  const path = "/home/someone/Downloads/tolvane-check-2026-10-22T183005Z.json";

  async function checked(choose_file: (name: string) => Promise<string>, write: (path: string, data: number[]) => Promise<null>) {
    const made = laptop_workbench(choose_file, write);
    const running = made.workbench.run();
    await vi.advanceTimersByTimeAsync(5000);
    await running;
    return made;
  }

  it("writes the file where the person chose, and it reads back to the rows shown", async () => {
    let proposed = "";
    const written: Array<[string, number[]]> = [];
    const { workbench } = await checked(
      async (name) => ((proposed = name), path),
      async (to, data) => (written.push([to, data]), null),
    );
    await workbench.save();
    expect(proposed).toBe("tolvane-check-2026-10-22T183005Z.json");
    expect(written.map(([to]) => to)).toEqual([path]);
    const file = JSON.parse(new TextDecoder().decode(Uint8Array.from(written[0][1])));
    // The file holds the check's rows, not the session's.
    const session = new Set(workbench.session.rows.map(([key]) => key));
    const shown = workbench.rows.filter(([key]) => !session.has(key));
    expect(Object.entries(file.rows)).toEqual(shown);
    expect(shown.at(-1)?.[0]).toBe("Double NAT");
    expect(file.nat).toEqual(workbench.check?.nat);
    expect(workbench.saved).toBe("Saved as " + path);
  });

  it("says so when the file could not be written", async () => {
    const { workbench } = await checked(async () => path, async () => Promise.reject("Permission denied (os error 13)"));
    await workbench.save();
    expect(workbench.saved).toBe("Not saved: Permission denied (os error 13)");
    expect(workbench.saving).toBe(false);
  });

  it("does nothing when the person cancels, nor before the first check", async () => {
    const written: string[] = [];
    let asked = 0;
    const { workbench } = laptop_workbench(async () => ((asked += 1), ""), async (to) => (written.push(to), null));
    await workbench.save();
    expect(asked).toBe(0);
    const running = workbench.run();
    await vi.advanceTimersByTimeAsync(5000);
    await running;
    await workbench.save();
    expect([asked, written, workbench.saved]).toEqual([1, [], ""]);
  });
});

describe("the stick timer", () => {
  it("hands over the text at most once a second, as it is when the timer fires", () => {
    let text = "a";
    const handed: string[] = [];
    const stick = new StickTimer(() => text, (t) => void handed.push(t));
    stick.changed();
    text = "b";
    stick.changed();
    vi.advanceTimersByTime(999);
    expect(handed).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(handed).toEqual(["b"]);
    text = "c";
    stick.changed();
    stick.changed();
    vi.advanceTimersByTime(1000);
    expect(handed).toEqual(["b", "c"]);
    vi.advanceTimersByTime(5000);
    expect(handed).toEqual(["b", "c"]);
  });
});
