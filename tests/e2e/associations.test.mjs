// The program as a desktop citizen, end to end: the installed copy asks to open torrents and magnet
// links, claims them on "Yes" with the system's own tools, and then receives a link that the desktop
// opens; it writes its autostart entry on request and starts hidden at login. The installed copy runs
// from /opt/tolvane itself: in a private mount namespace (as root) a temporary folder is bound over
// /opt, holding a copy of the build, so the program runs unchanged from its installer's folder.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { copyBuild, launch, newFolder, product, recording, runLog, settingsIn, until } from "./harness.mjs";

const limit = { timeout: 120_000 };
const kinds = ["application/x-bittorrent", "application/x-tolvane", "x-scheme-handler/magnet", "x-scheme-handler/tolvane"];

// A script that starts the installed copy in a mount namespace of its own, where `opt` is /opt.
function installedCopy(folder) {
  const opt = join(folder, "opt");
  copyBuild(join(opt, "tolvane"));
  const script = join(folder, "installed");
  writeFileSync(
    script,
    `#!/bin/sh\nexec unshare --mount --propagation private /bin/sh -c 'mount --bind "$0" /opt && exec /opt/tolvane/tolvane "$@"' '${opt}' "$@"\n`,
  );
  chmodSync(script, 0o755);
  return script;
}

async function logged(log, text, what = text) {
  return until(() => log().includes(text), what, 20_000);
}

// Runs a command in the program's mount namespace (where /opt/tolvane is the installed copy) with the
// environment a desktop session gives its programs, and answers its status and output.
function inSession(pid, env, command, args) {
  return new Promise((done) => {
    const child = spawn("nsenter", ["--mount", "--target", String(pid), "--", "env", "-i", ...Object.entries(env).map(([k, v]) => `${k}=${v}`), command, ...args], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.stderr.on("data", (chunk) => (out += chunk));
    child.on("exit", (code) => done({ code, out: out.trim() }));
  });
}

async function clickText(driver, selector, text) {
  const element = await until(
    () => driver.executeScript(`return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]) ?? null;`, selector, text),
    `${selector} "${text}"`,
  );
  await element.click();
}

const barShown = (driver) => driver.executeScript(`return document.querySelector('[aria-label="File and link associations"]') !== null;`);

describe("associations and the login entry", () => {
  it("the installed copy raises the bar, claims all four on Yes, and then receives what the desktop opens", limit, async () => {
    const folder = newFolder();
    const app = await launch({ folder, binary: installedCopy(folder), prepare: recording.prepare });
    try {
      const { driver, env, home } = app;
      const log = await runLog(home);
      await until(() => barShown(driver), "the bar", 20_000);
      assert.match(log(), /installed, at \/opt\/tolvane,/);
      assert.match(log(), /associations: opens \.torrent with nothing, \.tolvane with nothing, magnet with nothing, tolvane with nothing\n/);

      await clickText(driver, '[aria-label="File and link associations"] button', "Yes");
      await until(async () => !(await barShown(driver)), "the bar to go down", 30_000);
      for (const kind of [".torrent", ".tolvane", "magnet", "tolvane"]) {
        assert.ok(log().includes(`associations: claimed ${kind} from nothing for /opt/tolvane/tolvane\n`), log());
      }
      assert.match(log(), /associations: opens \.torrent with \/opt\/tolvane\/tolvane, \.tolvane with \/opt\/tolvane\/tolvane, magnet with \/opt\/tolvane\/tolvane, tolvane with \/opt\/tolvane\/tolvane\n/);
      const list = readFileSync(join(env.XDG_CONFIG_HOME, "mimeapps.list"), "utf8");
      for (const kind of kinds) assert.ok(list.includes(`${kind}=tolvane.desktop\n`), list);
      const entry = readFileSync(join(env.XDG_DATA_HOME, "applications", "tolvane.desktop"), "utf8");
      assert.match(entry, /\nExec=\/opt\/tolvane\/tolvane %U\n/);
      assert.ok(entry.includes(`\nMimeType=${kinds.join(";")};\n`), entry);
      assert.doesNotMatch(entry, /NoDisplay/);
      assert.match(readFileSync(settingsIn(home), "utf8"), /default = "yes"/);

      // The desktop opens links as its session does: a bare window manager through xdg-open's own
      // reading of mimeapps.list, GNOME and Xfce through GIO.
      const pid = (await driver.invoke("process_id")).value;
      const session = { PATH: env.PATH, HOME: home, DISPLAY: env.DISPLAY, LANG: "C.UTF-8", XDG_DATA_HOME: env.XDG_DATA_HOME, XDG_CONFIG_HOME: env.XDG_CONFIG_HOME, XDG_RUNTIME_DIR: env.XDG_RUNTIME_DIR };
      const links = [
        [{}, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=bare"],
        [{ XDG_CURRENT_DESKTOP: "GNOME" }, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=gnome"],
        [{ XDG_CURRENT_DESKTOP: "XFCE" }, "tolvane://open?from=xfce"],
      ];
      for (const [desktop, link] of links) {
        const opened = await inSession(pid, { ...session, ...desktop }, "xdg-open", [link]);
        assert.equal(opened.code, 0, opened.out);
        await logged(log, `arrived by open: ${link}`);
      }
    } finally {
      await app.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("the installed copy writes its autostart entry on Yes and removes it on No", limit, async () => {
    const folder = newFolder();
    const app = await launch({ folder, binary: installedCopy(folder), prepare: recording.prepare });
    try {
      const { driver, env, home } = app;
      const log = await runLog(home);
      const entry = join(env.XDG_CONFIG_HOME, "autostart", "tolvane.desktop");
      await driver.executeScript("location.hash = '#/settings';");
      await logged(log, "login: the system says absent, the answer is no");
      await clickText(driver, ".login label", "Yes");
      await logged(log, "login: the system now says on");
      const text = readFileSync(entry, "utf8");
      assert.match(text, /^\[Desktop Entry\]\n/);
      assert.match(text, /\nExec=\/opt\/tolvane\/tolvane --login\n/);
      assert.ok(log().includes("login: wrote the entry\n"));

      // Switched off the way GNOME's Startup Applications does: the link offers to confirm.
      writeFileSync(entry, text.replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"));
      // The store reads again when the window gains focus; the event is handed to the page's bridge as
      // the host hands it (xdotool's minimize and activate raised no focus change under Xvfb here).
      await driver.executeScript("window.__tolvane__.emit('window:focus', true);");
      await clickText(driver, ".login a", "Confirm in Startup Applications");

      await clickText(driver, ".login label", "No");
      await logged(log, "login: removed the entry");
      assert.equal(existsSync(entry), false);
    } finally {
      await app.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("a start with --login stays hidden with its tray icon", limit, async () => {
    const folder = newFolder();
    const app = await launch({ folder, binary: installedCopy(folder), prepare: recording.prepare, args: ["--login"] });
    try {
      const { driver, home, env } = app;
      const log = await runLog(home);
      await logged(log, "started at login");
      await logged(log, "associations: opens");
      assert.deepEqual(await driver.invoke("plugin:window|is_visible"), { value: false });
      // The tray icon is on the program's session bus, which a tray host would show.
      const pid = (await driver.invoke("process_id")).value;
      const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      const bus = environ.find((v) => v.startsWith("DBUS_SESSION_BUS_ADDRESS="));
      const items = await inSession(pid, { PATH: env.PATH, [bus.split("=")[0]]: bus.slice(bus.indexOf("=") + 1) }, "gdbus", [
        "introspect", "--session", "--dest", await trayOwner(pid, env, bus), "--object-path", "/org/ayatana/NotificationItem/main",
      ]);
      assert.equal(items.code, 0, items.out);
      assert.match(items.out, /org\.kde\.StatusNotifierItem/);
      assert.deepEqual(await driver.invoke("plugin:window|is_visible"), { value: false });
    } finally {
      await app.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("a portable copy never shows the bar, and its Settings show the answers without letting them change", limit, async () => {
    const folder = newFolder();
    const copy = join(folder, "portable-copy");
    copyBuild(copy);
    mkdirSync(join(copy, "portable"));
    writeFileSync(join(copy, "portable", `${product.name}.toml`), "[log]\nrecord = true\n");
    const app = await launch({ folder, binary: join(copy, "tolvane") });
    try {
      const { driver, env, home } = app;
      const log = await runLog(home);
      await logged(log, "portable, at");
      await logged(log, "engine: ready");
      await sleep(1000);
      assert.equal(await barShown(driver), false);
      assert.doesNotMatch(log(), /associations:|login:/);
      await driver.executeScript("location.hash = '#/settings';");
      const disabled = await until(
        () => driver.executeScript(`const sets = [...document.querySelectorAll('fieldset')]; return sets.length >= 2 ? sets.slice(0, 2).map((s) => s.disabled) : null;`),
        "the Settings page",
      );
      assert.deepEqual(disabled, [true, true]);
      assert.equal(existsSync(join(env.XDG_CONFIG_HOME, "mimeapps.list")), false);
    } finally {
      await app.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});

// The bus name of the process that exports the tray icon.
async function trayOwner(pid, env, bus) {
  const address = bus.slice(bus.indexOf("=") + 1);
  const call = (args) => inSession(pid, { PATH: env.PATH, DBUS_SESSION_BUS_ADDRESS: address }, "gdbus", ["call", "--session", ...args]);
  const base = ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method"];
  const names = [...(await call([...base, "org.freedesktop.DBus.ListNames"])).out.matchAll(/'(:[0-9.]+)'/g)].map((m) => m[1]);
  for (const name of names) {
    const owner = await call([...base, "org.freedesktop.DBus.GetConnectionUnixProcessID", name]);
    if (owner.code === 0 && owner.out.includes(`(uint32 ${pid},)`)) return name;
  }
  throw new Error("the program is not on its session bus");
}
