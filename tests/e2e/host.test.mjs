// The real program in its real web engine: the window, the page, and the bridge's answers.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { describe, it } from "node:test";
import { dirname, join } from "node:path";
import { By } from "selenium-webdriver";
import { ended, launch, product, program, recording, shown, startedLog, until, testWithApp } from "./harness.mjs";

const limit = { timeout: 60_000 };

const test = (name, body, options) => testWithApp(name, body, options, limit);

describe("the host", () => {

  test("shows the window with the page, titled with the product name", async (app) => {
    const { driver, shell } = app;
    await until(() => driver.findElement(By.css("nav a")), "the page to show its frame");
    assert.equal(await driver.getTitle(), product.name);
    assert.equal(await driver.getCurrentUrl(), "tolvane://localhost/index.html");
    // Seen from outside: the window manager has a visible window of that title.
    const found = await until(async () => {
      const { code, out } = await shell(`xdotool search --onlyvisible --name '^${product.name}$'`);
      return code === 0 && out;
    }, "a visible window");
    assert.match(found, /^\d+/);
    assert.deepEqual(await driver.invoke("plugin:window|is_visible"), { value: true });
  });

  test("names Linux in the user agent, which the page reads its platform from", async ({ driver }) => {
    const agent = await driver.executeScript("return navigator.userAgent;");
    assert.match(agent, /Linux/);
    assert.doesNotMatch(agent, /Macintosh|Windows/);
  });

  // Keys in the page's own order, as the page sees them.
  const launchKeys = (driver) =>
    driver.executeAsyncScript(`const done = arguments[0];
        window.__tolvane__.invoke("login_launch").then((launch) => done(Object.entries(launch)), (e) => done(String(e)));`);

  test("answers login_launch false for an ordinary start, and says nothing of logins", async ({ driver, home }) => {
    assert.deepEqual(await launchKeys(driver), [["login", false], ["argument", "--login"]]);
    const log = readFileSync(await startedLog(home), "utf8");
    assert.doesNotMatch(log, /started at login/);
  }, recording);

  test("takes a start with --login for a login start, without a taskbar entry and without an arrival", async ({ driver, shell, home }) => {
    assert.deepEqual(await launchKeys(driver), [["login", true], ["argument", "--login"]]);
    // --login is no file to open: nothing arrived.
    const log = readFileSync(await startedLog(home), "utf8");
    assert.match(log, / host  started at login\n/);
    assert.doesNotMatch(log, /arrived by/);
    // Shown or not, the window asks the window manager to keep it off the taskbar.
    assert.deepEqual(await driver.invoke("plugin:window|show"), { value: null });
    const state = await until(async () => {
      const { out } = await shell(`xprop -name '${product.name}' _NET_WM_STATE`);
      return out.includes("_NET_WM_STATE_SKIP_TASKBAR") && out;
    }, "the window to skip the taskbar");
    assert.match(state, /SKIP_TASKBAR/);
  }, { ...recording, args: ["--login"] });

  test("a copy started without a display hands its file over and leaves; quitting takes the socket away", async (app) => {
    const { driver, shell, home, data } = app;
    const log = await startedLog(home);
    const torrent = join(home, "headless.torrent");
    writeFileSync(torrent, "d4:infod4:name1:aee");
    // Whatever it says counts: a copy that only hands over has nothing to say.
    const second = await shell(`env -u DISPLAY -u WAYLAND_DISPLAY '${program}' '${torrent}' 2>&1; echo "status $?"`);
    assert.equal(second.out, "status 0");
    const arrived = await until(() => readFileSync(log, "utf8").match(/ host  arrived by .*/g), "the arrival");
    assert.deepEqual(arrived, [` host  arrived by open: ${torrent}`]);

    const socket = join(data, `${product.name}.sock`);
    assert.ok(existsSync(socket));
    const pid = (await driver.invoke("process_id")).value;
    await driver.invoke("lifecycle_exit").catch(() => {});
    await until(() => ended(pid), "the program to end");
    assert.equal(existsSync(socket), false);
    // The lock file stays for the next run.
    assert.ok(existsSync(join(data, `${product.name}.lock`)));
  }, recording);

  test("names the XDG default folders when the desktop names none", async ({ driver, home }) => {
    assert.deepEqual(await driver.invoke("plugin:path|downloads"), { value: `${home}/Downloads` });
    assert.deepEqual(await driver.invoke("plugin:path|documents"), { value: `${home}/Documents` });
  });

  test("answers paths_status with the eight places in order, the data folder made", async (app) => {
    // The page's own keys, in the order the page sees them (WebDriver's answers do not keep key order).
    const keys = await app.driver.executeAsyncScript(`const done = arguments[0];
        window.__tolvane__.invoke("paths_status").then((paths) => done(Object.keys(paths)), (e) => done(String(e)));`);
    assert.deepEqual(keys, ["mode", "location", "executable", "installer", "home", "data", "settings", "state"]);
    const { value } = await app.driver.invoke("paths_status");
    assert.equal(value.mode, "installed");
    assert.equal(value.location, dirname(program));
    assert.equal(value.executable, program);
    assert.equal(value.home, app.home);
    assert.equal(value.data, app.data);
    assert.equal(value.settings, `${app.data}/${product.name}.toml`);
    assert.equal(value.state, `${app.data}/state`);
    assert.equal(value.installer, "/opt/tolvane");
    assert.ok(existsSync(app.data));
  });

  test("rejects unknown commands, malformed calls and shell facilities the page may not use", async (app) => {
    const { driver } = app;
    assert.deepEqual(await driver.invoke("no_such_command"), { error: "command no_such_command not found" });
    assert.deepEqual(await driver.invoke("plugin:window|close"), { error: "the page may not call plugin:window|close" });
    const answer = await driver.executeAsyncScript(`const done = arguments[0];
        fetch("ipc://localhost/paths_status", { method: "POST", body: "{not json" })
          .then(async (r) => done({ status: r.status, text: await r.text() }), (e) => done({ failed: String(e) }));`);
    assert.deepEqual(answer, { status: 400, text: "paths_status: the arguments are not JSON" });
    const oversized = await driver.executeAsyncScript(`const done = arguments[0];
        const body = JSON.stringify({ filler: "x".repeat(65 << 20) });
        fetch("ipc://localhost/paths_status", { method: "POST", body })
          .then(async (r) => done({ status: r.status, text: await r.text() }), (e) => done({ failed: String(e) }));`);
    assert.deepEqual(oversized, { status: 413, text: "paths_status: the arguments are larger than 67108864 bytes" });
  });

  test("carries bytes, records, nulls and rejections between the page and the commands", async (app) => {
    const { driver, home } = app;
    const file = `${home}/bytes.bin`;
    // What the page itself gets: the kind of value and, for bytes, every byte.
    const seen = (command, args) => driver.executeAsyncScript(`const done = arguments[2];
        window.__tolvane__.invoke(arguments[0], arguments[1]).then(
          (v) => done(v instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(v)) } : { value: v }),
          (e) => done({ rejected: e }));`, command, args);
    assert.deepEqual(await seen("disk_write", { path: file, data: [0, 255, 10, 200, 13] }), { value: null });
    assert.deepEqual(await seen("disk_read", { path: file }), { bytes: [0, 255, 10, 200, 13] });
    const stat = await seen("disk_stat", { path: file });
    assert.equal(stat.value.is_file, true);
    assert.equal(stat.value.size, 5);
    const cases = [
      ["disk_read", {}, 'disk_read: missing argument "path"'],
      ["disk_read", { path: 5 }, 'disk_read: argument "path" must be text'],
      ["disk_write", { path: file, data: [256] }, 'disk_write: argument "data" must be a list of bytes (0 to 255)'],
      ["net_stun", { servers: [], family: 4, port: -1, seconds: 1 }, 'net_stun: argument "port" must be an unsigned 16-bit integer'],
      ["net_local", { toward: "localhost" }, 'net_local: argument "toward" must be an IP address'],
      ["disk_read", { path: `${home}/missing` }, "No such file or directory (os error 2)"],
    ];
    for (const [command, args, text] of cases)
      assert.deepEqual(await seen(command, args), { rejected: text }, `${command} ${JSON.stringify(args)}`);
    // A rejected write ran nothing: the file keeps its bytes.
    assert.deepEqual(await seen("disk_read", { path: file }), { bytes: [0, 255, 10, 200, 13] });
    assert.deepEqual(await seen("window_revealed"), { value: null });
    assert.deepEqual(await seen("window_revealed"), { value: null });
  });

  test("refuses a call from a foreign origin before running anything", async (app) => {
    const { driver } = app;
    // A sandboxed frame has an opaque origin ("null") although it shows the app's own page.
    await driver.executeScript(`const frame = document.createElement("iframe");
      frame.id = "foreign"; frame.sandbox = "allow-scripts"; frame.src = "/index.html";
      document.body.append(frame);`);
    const frame = await until(() => driver.findElement(By.css("#foreign")), "the frame");
    await driver.switchTo().frame(frame);
    const answer = await driver.executeAsyncScript(`const done = arguments[0];
        fetch("ipc://localhost/paths_status", { method: "POST", body: "{}" })
          .then(async (r) => done({ status: r.status, text: await r.text() }), (e) => done({ failed: String(e) }));`);
    await driver.switchTo().defaultContent();
    assert.ok(answer.failed, `the frame got an answer: ${JSON.stringify(answer)}`);
    await until(() => app.log().includes("bridge: refused ipc://localhost/paths_status from null"), "the host's refusal");
  });

  test("hands window events to the page's listeners", async (app) => {
    const { driver } = app;
    await shown(driver);
    await driver.executeScript(`window.seen = []; window.__tolvane__.listen("window:resized", (e) => window.seen.push(e.payload));`);
    assert.deepEqual(await driver.invoke("plugin:window|set_size", { width: 700, height: 500 }), { value: null });
    // Under load the window manager may still report the window's first size before the new one, so
    // wait for the event that carries the size asked for rather than taking the first that comes.
    const scale = (await driver.invoke("plugin:window|scale_factor")).value;
    const wanted = { width: 700 * scale, height: 500 * scale };
    const seen = await until(
      () => driver.executeScript(`return window.seen.some((e) => e.width === ${wanted.width} && e.height === ${wanted.height}) ? window.seen : null;`),
      "a resize event with the new size",
    );
    assert.deepEqual(seen.at(-1), wanted);
  });

  test("keeps the view on its own origin", async (app) => {
    const { driver } = app;
    await driver.executeScript(`location.href = "https://${product.domain}/elsewhere";`);
    await new Promise((done) => setTimeout(done, 500));
    assert.equal(await driver.getCurrentUrl(), "tolvane://localhost/index.html");
    assert.match(app.log(), /navigation to https:\/\/[^ ]+\/elsewhere kept out of the window/);
  });

  test("holds the page to its content security policy", async (app) => {
    // A server of our own on loopback: the page may not reach it, so it must see no request at all.
    let requests = 0;
    const server = createServer((request, response) => {
      requests += 1;
      response.end("reached");
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    try {
      const { port } = server.address();
      const answer = await app.driver.executeAsyncScript(`const done = arguments[1];
          const inline = document.createElement("script");
          inline.textContent = "window.inlineRan = true;";
          document.body.append(inline);
          fetch("http://127.0.0.1:" + arguments[0] + "/").then(
            () => done({ fetched: true, inline: Boolean(window.inlineRan) }),
            () => done({ fetched: false, inline: Boolean(window.inlineRan) }));`, port);
      assert.deepEqual(answer, { fetched: false, inline: false });
      assert.equal(requests, 0);
    } finally {
      server.close();
    }
  });

  test("answers the window queries, the monitors and the user's folders", async (app) => {
    const { driver, home } = app;
    await shown(driver);
    assert.deepEqual(await driver.invoke("plugin:window|title"), { value: product.name });
    assert.deepEqual(await driver.invoke("plugin:window|scale_factor"), { value: 1 });
    // Every query of the window is allowed, the yes-or-no ones included.
    const states = {
      is_visible: true, is_decorated: true, is_resizable: true, is_closable: true,
      is_minimizable: true, is_maximizable: true, is_enabled: true, is_always_on_top: false,
      is_minimized: false, is_fullscreen: false,
    };
    for (const [query, expected] of Object.entries(states))
      assert.deepEqual(await driver.invoke(`plugin:window|${query}`), { value: expected }, query);
    // Changes beyond show, size, position, maximize and theme, and the open-and-save panels, are not.
    for (const refused of ["plugin:window|hide", "plugin:window|minimize", "plugin:window|set_title",
      "plugin:window|set_always_on_top", "plugin:window|set_fullscreen", "plugin:window|set_decorations",
      "plugin:window|destroy", "plugin:dialog|open", "plugin:dialog|save"])
      assert.deepEqual(await driver.invoke(refused), { error: `the page may not call ${refused}` });
    const monitors = (await driver.invoke("plugin:window|available_monitors")).value;
    assert.equal(monitors.length, 1);
    assert.deepEqual(
      { position: monitors[0].position, size: monitors[0].size, scale: monitors[0].scale_factor },
      { position: { x: 0, y: 0 }, size: { width: 1280, height: 800 }, scale: 1 },
    );
    assert.deepEqual((await driver.invoke("plugin:window|current_monitor")).value.size, { width: 1280, height: 800 });
    assert.deepEqual(await driver.invoke("plugin:path|downloads"), { value: `${home}/Fetched` });
    // Not named by the desktop: the XDG default in the home folder.
    assert.deepEqual(await driver.invoke("plugin:path|documents"), { value: `${home}/Documents` });
    assert.deepEqual(await driver.invoke("plugin:app|version"), { value: product.version });

    assert.deepEqual(await driver.invoke("plugin:window|set_position", { x: 40, y: 60 }), { value: null });
    await until(async () => {
      const { x, y } = (await driver.invoke("plugin:window|outer_position")).value;
      return x === 40 && y === 60;
    }, "the window to move");
    const dark = () => driver.executeScript(`return matchMedia("(prefers-color-scheme: dark)").matches;`);
    assert.equal(await dark(), false);
    assert.deepEqual(await driver.invoke("plugin:window|set_theme", { theme: "dark" }), { value: null });
    await until(dark, "the page to turn dark");
    assert.deepEqual(await driver.invoke("plugin:window|theme"), { value: "dark" });
    assert.deepEqual(await driver.invoke("plugin:window|set_theme", { theme: null }), { value: null });
    await until(async () => !(await dark()), "the page to follow the system again");
    assert.deepEqual(await driver.invoke("plugin:window|set_theme", { theme: "blue" }), {
      error: 'plugin:window|set_theme: argument "theme" must be "light", "dark" or null',
    });

    assert.deepEqual(await driver.invoke("plugin:window|maximize"), { value: null });
    await until(async () => (await driver.invoke("plugin:window|is_maximized")).value, "the window to maximize");
  }, {
    // The desktop's user folders name only Downloads here.
    prepare: (home) => {
      mkdirSync(`${home}/.config`, { recursive: true });
      writeFileSync(`${home}/.config/user-dirs.dirs`, 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
    },
  });
});
