// Starts the real tolvane for one test and drives it through WebKitWebDriver, spoken to with
// selenium-webdriver: a virtual display (Xvfb) with a window manager (openbox), a private session bus
// (dbus-run-session), a fresh HOME and XDG folders. Everything it starts runs in process groups of
// its own and is ended by their ids.
import { spawn } from "node:child_process";
import { it } from "node:test";
import { cpSync, existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import { waitForServer } from "selenium-webdriver/http/util.js";

const root = resolve(import.meta.dirname ?? new URL(".", import.meta.url).pathname, "../..");
export const program = process.env.TOLVANE_PROGRAM ?? join(root, "build", "tolvane");
export const product = JSON.parse(readFileSync(join(root, "config", "product.json"), "utf8"));

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Starts `command` in a process group of its own, keeping what it writes.
export function start(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ["ignore", "pipe", "pipe", ...(options.extra ?? [])], ...options });
  child.output = "";
  child.stdout?.on("data", (chunk) => (child.output += chunk));
  child.stderr?.on("data", (chunk) => (child.output += chunk));
  child.exited = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
  return child;
}

export async function end(child, grace = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    return;
  }
  const ended = await Promise.race([child.exited.then(() => true), sleep(grace).then(() => false)]);
  if (!ended) {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {}
    await child.exited;
  }
}

export async function startDisplay(screen = "1280x800") {
  // Xvfb picks a free display number itself and writes it to descriptor 3 when it is ready.
  const xvfb = start("Xvfb", ["-displayfd", "3", "-screen", "0", `${screen}x24`, "-nolisten", "tcp"], {
    extra: ["pipe"],
  });
  const number = await new Promise((done, fail) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) done(text.trim());
    });
    xvfb.exited.then(() => fail(new Error("Xvfb ended: " + xvfb.output)));
  });
  return { xvfb, display: ":" + number };
}

// selenium's driver with the one call of this program's own: a host command through the page's
// bridge, answering {value} or {error} (the rejection text).
class ProgramDriver extends WebDriver {
  invoke(command, args) {
    return this.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
        window.__tolvane__.invoke(arguments[0], arguments[1])
          .then((value) => done({ value }), (error) => done({ error: String(error) }));`,
      command,
      args ?? {},
    );
  }
}

// A session on the WebKitWebDriver at `url` that starts `binary`; made by hand rather than through
// selenium's Builder, which knows no browser of this name and would answer a plain WebDriver.
async function openSession(url, binary, args) {
  await waitForServer(url, 15000);
  const driver = ProgramDriver.createSession(new Executor(new HttpClient(url)), {
    browserName: "tolvane",
    "webkitgtk:browserOptions": { binary, args },
  });
  await driver.getSession();
  return driver;
}

// Waits until `probe` answers something true (errors count as not yet).
export async function until(probe, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}${last ? ": " + last.message : ""}`);
}

// Starts tolvane with a fresh HOME and answers {driver, home, data, env, log(), shell(...), stop()};
// `driver` is a selenium WebDriver that also has invoke().
// `prepare(home, env)` may lay out the HOME before the program starts; `args` are the program's
// own arguments after --automation. A test that starts the program
// twice on one HOME passes the folder of its own (from newFolder()) and removes it itself.
export function newFolder() {
  return mkdtempSync(join(tmpdir(), "tolvane-e2e-"));
}

// A Wayland compositor with no screen of its own (weston's headless backend), as GNOME and KDE users
// run the program; its one output is 1440 by 900.
async function startWayland(env) {
  const socket = "wayland-tolvane";
  const weston = start("weston", ["--backend=headless-backend.so", `--socket=${socket}`, "--width=1440", "--height=900", "--idle-time=0"], { env });
  await until(() => existsSync(join(env.XDG_RUNTIME_DIR, socket)), "weston to listen");
  return { weston, socket };
}

// `wayland` runs the program under weston instead of Xvfb and openbox; `binary` starts another copy
// of the program (or a script that ends by running one) in place of the build's.
export async function launch({ prepare, args = [], folder: given, wayland = false, screen, binary = program } = {}) {
  const folder = given ?? newFolder();
  const home = join(folder, "home");
  const xdg = {
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local/state"),
    XDG_RUNTIME_DIR: join(folder, "runtime"),
  };
  mkdirSync(home, { recursive: true });
  rmSync(xdg.XDG_RUNTIME_DIR, { recursive: true, force: true });
  mkdirSync(xdg.XDG_RUNTIME_DIR, { mode: 0o700 });

  const started = [];
  const stop = async () => {
    for (const child of started.reverse()) await end(child);
    if (!given) rmSync(folder, { recursive: true, force: true });
  };
  try {
    const env = { PATH: process.env.PATH, LANG: "C.UTF-8", HOME: home, NO_AT_BRIDGE: "1", ...xdg };
    if (wayland) {
      const { weston, socket } = await startWayland(env);
      started.push(weston);
      Object.assign(env, { WAYLAND_DISPLAY: socket, GDK_BACKEND: "wayland" });
    } else {
      const { xvfb, display } = await startDisplay(screen);
      started.push(xvfb);
      env.DISPLAY = display;
      started.push(start("openbox", [], { env }));
    }
    await prepare?.(home, env);

    const port = await freePort();
    const driverProcess = start("dbus-run-session", ["--", "WebKitWebDriver", `--port=${port}`], { env, cwd: folder });
    started.push(driverProcess);
    const driver = await openSession(`http://127.0.0.1:${port}`, binary, ["--automation", ...args]);
    // The session is ready before the page is: wait for the page and its bridge.
    await until(
      () => driver.executeScript("return document.readyState === 'complete' && Boolean(window.__tolvane__);"),
      "the page to load",
    );

    const shell = (command) =>
      new Promise((done) => {
        const child = spawn("sh", ["-c", command], { env, stdio: ["ignore", "pipe", "ignore"] });
        let out = "";
        child.stdout.on("data", (chunk) => (out += chunk));
        child.on("exit", (code) => done({ code, out: out.trim() }));
      });

    return {
      driver,
      home,
      data: join(xdg.XDG_DATA_HOME, product.identifier),
      env,
      shell,
      log: () => driverProcess.output,
      stop: async () => {
        await driver.quit().catch(() => {});
        await stop();
      },
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

// The page places the window and then shows it; a test that moves or queries the window waits for
// that first, so the page's own placing never overtakes it.
export function shown(driver) {
  return until(async () => (await driver.invoke("plugin:window|is_visible")).value === true, "the page to show the window");
}

// A process has ended once it is gone or only waits to be reaped.
export function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return true;
  }
}

// Every process below `pid` now: its children, theirs, and so on.
export function descendants(pid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const parent = Number(readFileSync(`/proc/${name}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      parents.set(Number(name), parent);
    } catch {}
  }
  const found = [];
  const below = (of) => {
    for (const [child, parent] of parents) {
      if (parent === of) {
        found.push(child);
        below(child);
      }
    }
  };
  below(pid);
  return found;
}

// A copy of the build in `folder`: the program with its engine folder beside it, modes kept, so it
// runs from there as an installed or portable copy would.
export function copyBuild(folder) {
  mkdirSync(folder, { recursive: true });
  cpSync(program, join(folder, "tolvane"));
  cpSync(join(dirname(program), "tolvane-engine"), join(folder, "tolvane-engine"), { recursive: true });
}

// Where an installed copy keeps its settings file in `home`.
export const settingsIn = (home) => join(home, ".local/share", product.identifier, `${product.name}.toml`);

// A `prepare` that lays out the settings file (text or bytes) before the first start.
export function withSettings(content) {
  return (home) => {
    mkdirSync(dirname(settingsIn(home)), { recursive: true });
    writeFileSync(settingsIn(home), content);
  };
}

// The settings file asks for a log, which the page starts into tolvane-logs in the home folder.
export const recording = {
  prepare: withSettings("[log]\nrecord = true\n"),
};

// The run's log file, read again on each call, once the page has started it; `skip` passes over an
// earlier run's log in the same folder. Its path is the reader's `path`.
export async function runLog(home, skip = "") {
  const folder = join(home, `${product.name}-logs`);
  const name = await until(() => existsSync(folder) && readdirSync(folder).find((n) => n.endsWith(".log") && n !== skip), "the run's log");
  const path = join(folder, name);
  return Object.assign(() => readFileSync(path, "utf8"), { path });
}

// The page's log of this run, once the page has started it and locked the download folders.
export async function startedLog(home, skip = "") {
  const log = await runLog(home, skip);
  await until(() => log().includes("page  engine: has the folders"), "the page's startup to end");
  return log.path;
}

// One test with a program of its own (display, session bus, HOME), ended whatever happens.
export function testWithApp(name, body, options = {}, limit = { timeout: 90_000 }) {
  it(name, limit, async () => {
    const app = await launch(options);
    try {
      await body(app);
    } finally {
      await app.stop();
    }
  });
}

// Answers the host's open panel the way a person would: the location field, a path, Return.
export async function choose(app, path) {
  const steps = [
    [`xdotool search --sync --onlyvisible --name '^Open$' windowactivate --sync`, 300],
    [`xdotool key --clearmodifiers ctrl+l`, 200],
    [`xdotool type --delay 5 '${path}'`, 200],
    [`xdotool key Return`, 0],
  ];
  for (const [command, pause] of steps) {
    const { code } = await app.shell(command);
    if (code !== 0) throw new Error(`the open panel: ${command} ended with ${code}`);
    await sleep(pause);
  }
}
