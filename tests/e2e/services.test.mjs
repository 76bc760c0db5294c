// The host's services seen from outside: a second copy handing over to the first, closing to the
// tray and coming back through it, the menu bar's keys, and what quitting leaves behind.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { ended, launch, product, program, recording, shown, startedLog, until, testWithApp } from "./harness.mjs";

const limit = { timeout: 90_000 };

const test = (name, body, options) => testWithApp(name, body, options, limit);

async function visible(driver) {
  return (await driver.invoke("plugin:window|is_visible")).value;
}

// The program's own session bus (the harness starts it under dbus-run-session), found through the
// program's environment, and the program's name on it.
async function programBus(app) {
  const pid = (await app.driver.invoke("process_id")).value;
  const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  const address = environ.find((v) => v.startsWith("DBUS_SESSION_BUS_ADDRESS=")).slice("DBUS_SESSION_BUS_ADDRESS=".length);
  const call = (args) => app.shell(`DBUS_SESSION_BUS_ADDRESS='${address}' gdbus call --session ${args}`);
  const gdbus = async (args) => {
    const { code, out } = await call(args);
    assert.equal(code, 0, `gdbus ${args}`);
    return out;
  };
  const bus = "--dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus";
  const names = [...(await gdbus(`${bus}.ListNames`)).matchAll(/'(:[0-9.]+)'/g)].map((m) => m[1]);
  for (const name of names) {
    // A name may be gone by the time it is asked about.
    const owner = await call(`${bus}.GetConnectionUnixProcessID '${name}'`);
    if (owner.code === 0 && owner.out.includes(`(uint32 ${pid},)`)) return { gdbus, name };
  }
  throw new Error("the program is not on its session bus");
}

// Clicks an item of the tray icon's menu the way a tray host does, through the exported menu.
async function clickTray(app, label) {
  const { gdbus, name } = await programBus(app);
  const menu = `--dest ${name} --object-path /org/ayatana/NotificationItem/main/Menu --method com.canonical.dbusmenu`;
  const layout = await gdbus(`${menu}.GetLayout -- 0 -1 '@as []'`);
  const item = [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)].find((m) => m[2].replace(/_/g, "") === label);
  assert.ok(item, `no tray item ${label} in ${layout}`);
  await gdbus(`${menu}.Event ${item[1]} 'clicked' '<int32 0>' 0`);
}

describe("the host's services", () => {
  test("a second copy leaves with status 0 and its torrent arrives in the first", async (app) => {
    const { driver, shell, home } = app;
    // The page takes the arrivals as they come; the host's log says what arrived.
    const log = await startedLog(home);
    writeFileSync(join(home, "second.torrent"), "d4:infod4:name1:aee");

    // Started from the home folder with a relative path, as from a terminal.
    const second = await shell(`cd '${home}' && '${program}' second.torrent --login; echo "status $?"`);
    assert.equal(second.out, "status 0");

    const arrived = await until(() => readFileSync(log, "utf8").match(/ host  arrived by .*/g), "the arrival");
    assert.deepEqual(arrived, [` host  arrived by open: ${resolve(home, "second.torrent")}`]);
    assert.equal(await visible(driver), true);
    // Only the first copy has a window.
    const windows = await shell(`xdotool search --onlyvisible --name '^${product.name}$' | wc -l`);
    assert.equal(windows.out, "1");
  }, recording);

  test("a copy started while the first one quits is not lost: it runs once the first has gone", async (app) => {
    const { driver, shell, home, env } = app;
    const pid = (await driver.invoke("process_id")).value;
    const engine = (await driver.invoke("engine_status")).value;
    assert.ok(engine.running, JSON.stringify(engine));
    writeFileSync(join(home, "late.torrent"), "d4:infod4:name1:aee");
    // A stopped engine holds the quit up for its full two seconds.
    process.kill(engine.pid, "SIGSTOP");
    // Not waited for: the answer comes only as the program ends.
    const quitting = driver.invoke("lifecycle_exit").catch(() => {});
    await sleep(400);
    assert.ok(!ended(pid), "the first copy should still be quitting");
    const second = spawn(program, ["late.torrent"], { cwd: home, env, stdio: "ignore" });
    try {
      await until(() => ended(pid), "the first copy to end");
      await quitting;
      // The second copy waited for the lock instead of leaving, and now shows its own window.
      await until(async () => {
        const { code } = await shell(`xdotool search --onlyvisible --pid ${second.pid} --name '^${product.name}$'`);
        return code === 0;
      }, "the second copy's window", 30000);
      assert.equal(second.exitCode, null);
    } finally {
      second.kill("SIGTERM");
      await until(() => ended(second.pid), "the second copy to end");
    }
  });

  test("closing the window hides it, and the tray's Show brings it back", async (app) => {
    // The page itself reports the window revealed once it has shown it; nothing here helps it.
    const { driver, shell } = app;
    await until(() => visible(driver), "the window to show");
    assert.equal((await shell(`wmctrl -c '${product.name}'`)).code, 0);
    await until(async () => !(await visible(driver)), "the window to hide");
    // Still running, with its engine status still answered.
    assert.equal(typeof (await driver.invoke("engine_status")).value.running, "boolean");

    await clickTray(app, `Show ${product.name}`);
    await until(() => visible(driver), "the window to come back");
  });

  test("the menu bar's keys reach the page as menu events", async (app) => {
    const { driver, shell } = app;
    await driver.invoke("window_revealed");
    await driver.executeScript(`window.menus = []; window.__tolvane__.listen("menu", (e) => window.menus.push(e.payload));`);
    // Real key presses to the focused window (keys sent to a named window are synthetic, which GTK
    // ignores).
    assert.equal((await shell(`xdotool search --sync --onlyvisible --name '^${product.name}$' windowactivate --sync`)).code, 0);
    assert.equal((await shell("xdotool key ctrl+comma ctrl+o")).code, 0);
    const menus = await until(() => driver.executeScript("return window.menus.length >= 2 ? window.menus : null;"), "two menu events");
    assert.deepEqual(menus, ["settings", "open"]);
    // Every Edit item starts off; the page turns them on by their titles.
    assert.deepEqual(await driver.invoke("menu_enable", { menu: "Edit", item: "Copy", enabled: true }), { value: null });
    assert.deepEqual(await driver.invoke("menu_enable", { menu: "Edit", item: "Cut ", enabled: true }), {
      error: "no item Cut  in Edit",
    });
  });

  test("the run's log starts with the host's early lines, and the stick file holds the latest text", async (app) => {
    const { driver, home, data } = app;
    const folder = join(home, `${product.name}-logs`);
    const path = await startedLog(home);
    assert.match(path, new RegExp(`^${folder}/\\d{4}-\\d\\d-\\d\\d-\\d{6}-\\d+\\.log$`));
    assert.deepEqual(await driver.invoke("log_start", { folder }), { error: "log: already started" });
    assert.deepEqual(await driver.invoke("log_stick", { text: "report one" }), { value: null });
    await driver.invoke("log_line", { text: "settings: loaded" });
    const pid = (await driver.invoke("process_id")).value;
    const lines = readFileSync(path, "utf8").trimEnd().split("\n");
    const line = (tag, message) => new RegExp(`^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ${pid} ${tag} {2}${message}$`);
    assert.ok(lines.some((l) => line("host", `took the lock, ${data}/${product.name}.lock`).test(l)), lines.join("\n"));
    assert.ok(lines.some((l) => line("host", `handoff: the Unix socket ${data}/${product.name}.sock`).test(l)));
    assert.ok(lines.some((l) => line("host", "engine: (started, pid \\d+|not started, .*)").test(l)));
    assert.match(lines.at(-1), line("page", "settings: loaded"));

    const stick = join(folder, "stick.txt");
    assert.match(readFileSync(stick, "utf8"), new RegExp(`^\\d{4}-\\d\\d-\\d\\dT[\\d:.]+Z ${pid} page\nreport one\n$`));
    await driver.invoke("log_stick", { text: "report two" });
    assert.match(readFileSync(stick, "utf8"), /page\nreport two\n$/);
  }, recording);

  test("quitting writes the held file and leaves no engine behind", async (app) => {
    const { driver, home } = app;
    const pid = (await driver.invoke("process_id")).value;
    const engine = (await driver.invoke("engine_status")).value;
    const built = existsSync(join(program, "..", "tolvane-engine", "tolvane-engine"));
    assert.equal(engine.running, built, JSON.stringify(engine));
    const held = join(home, `${product.name}.toml`);
    assert.deepEqual(await driver.invoke("desktop_exit_hold", { path: held, text: "# written on the way out\n" }), {
      value: null,
    });
    assert.equal(existsSync(held), false);
    const log = await startedLog(home);

    await driver.invoke("lifecycle_exit").catch(() => {});
    await until(() => ended(pid), "the program to end");
    assert.equal(readFileSync(held, "utf8"), "# written on the way out\n");
    if (built) {
      assert.ok(ended(engine.pid), "the engine outlived the program");
      // Asked to stop when the exit was requested, and again at the end, when nothing was left to stop.
      const stops = readFileSync(log, "utf8").match(/ host  engine: stopped, .*/g);
      assert.deepEqual(stops, [" host  engine: stopped, exit status: 0"]);
    }
  }, recording);
});
