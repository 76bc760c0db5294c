// The page a person sees, in the real program: the settings file it writes and leaves alone, the look
// it applies at once, the window's place kept across starts, the About page's versions and the
// download folder it prepares.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { ended, launch, newFolder, product, runLog, settingsIn, shown, until, testWithApp, withSettings } from "./harness.mjs";

const limit = { timeout: 100_000 };
const test = (name, body, options) => testWithApp(name, body, options, limit);

async function click(driver, selector) {
  await (await until(() => driver.findElement(By.css(selector)), selector)).click();
}

async function quit(app) {
  const pid = (await app.driver.invoke("process_id")).value;
  await app.driver.invoke("lifecycle_exit").catch(() => {});
  await until(() => ended(pid), "the program to end");
}

const FACTORY_LINES = [
  "# tolvane.toml — tolvane reads this file when it starts and writes it when a setting changes, and again as it closes",
  'folders = ["~/Downloads/tolvane"] # factory ["~/Downloads/tolvane"]',
  'default = "ask" # factory "ask"',
  "start = false # factory false",
  "record = false # factory false",
  'mode = "system" # factory "system"',
  'font = "system" # factory "system"',
  "maximized = false # factory false",
  "scale  = 0 # factory 0",
];

describe("the page", () => {
  test("a first run writes the settings file with every factory value and shows the frame", async ({ driver, home }) => {
    const file = settingsIn(home);
    const text = await until(() => existsSync(file) && readFileSync(file, "utf8"), "the settings file");
    for (const line of FACTORY_LINES) assert.ok(text.split("\n").includes(line), `missing line: ${line}\n${text}`);
    for (const section of ["downloads", "associations", "login", "log", "update", "appearance", "window", "screen"]) {
      assert.ok(text.includes(`\n\n[${section}]\n`), `section ${section}`);
    }
    // Every key line holds its factory value.
    for (const line of text.split("\n").filter((l) => / # factory /.test(l) && !l.startsWith("#"))) {
      const [, value, factory] = line.match(/^\S+\s+= (.*?)\s* # factory (.*)$/);
      assert.equal(value, factory, line);
    }
    const links = await driver.executeScript(`return [...document.querySelectorAll("nav a")].map((a) => [a.textContent, a.getAttribute("href"), getComputedStyle(a).fontWeight]);`);
    assert.deepEqual(links.map(([label, href]) => [label, href]), [
      ["Home", "#/"],
      ["Connection", "#/connection"],
      ["Settings", "#/settings"],
      ["About", "#/about"],
    ]);
    assert.equal(links[0][2], "700", "the current page's link is bold");
    assert.equal(links[1][2], "400");
    assert.equal(await driver.executeScript("return navigator.userAgent.includes('Macintosh') || navigator.userAgent.includes('Windows');"), false);
    // A fresh place on the 1280 by 800 screen: half its height, five eighths of its width.
    assert.deepEqual((await driver.invoke("plugin:window|inner_size")).value, { width: 800, height: 400 });
  });

  test("a hand-edited file with problems is rewritten with only the good values, the problems logged", async ({ home }) => {
    const log = await runLog(home);
    const file = settingsIn(home);
    await until(() => readFileSync(file, "utf8").includes("# factory"), "the file to be rewritten");
    const text = readFileSync(file, "utf8");
    assert.ok(text.includes("record = true # factory false"), text);
    assert.ok(text.includes("start = false # factory false"), text);
    assert.ok(text.includes('mode = "dark"   # factory "system"'), text);
    assert.ok(!text.includes("colour"), text);
    const lines = await until(() => {
      const found = log();
      return found.includes("colour is not one of tolvane's settings") && found;
    }, "the problems in the log");
    assert.match(lines, / page  settings: login\.start has to be boolean, so "yes" was ignored\n/);
    assert.match(lines, / page  settings: appearance\.font cannot be "verdana", so it was ignored\n/);
    assert.match(lines, / page  settings: colour is not one of tolvane's settings\n/);
    assert.match(lines, / page  tolvane \S+ on Linux, not installed, at .*, logging to .*\n/);
  }, {
    prepare: withSettings('colour = "red"\n[log]\nrecord = true\n[login]\nstart = "yes"\n[appearance]\nmode = "dark"\nfont = "verdana"\n'),
  });

  const malformed = '[log]\nrecord = true\n[appearance\nmode = "dark"\n\xff\n';
  test("a malformed file is left byte for byte and the program runs on factory settings", async ({ driver, home }) => {
    await until(() => driver.findElement(By.css("nav a")), "the frame");
    await shown(driver);
    // Factory settings: the page follows the system (light here), and there is no log of this run.
    await sleep(1500);
    assert.equal(await driver.executeScript("return getComputedStyle(document.documentElement).backgroundColor;"), "rgb(255, 255, 255)");
    assert.equal(existsSync(join(home, `${product.name}-logs`)), false);
    assert.deepEqual(readFileSync(settingsIn(home)), Buffer.from(malformed, "latin1"));
  }, {
    prepare: withSettings(Buffer.from(malformed, "latin1")),
  });

  test("choosing Dark recolours the page at once and then writes the file", async ({ driver, home }) => {
    const file = settingsIn(home);
    await until(() => existsSync(file), "the settings file");
    await driver.executeScript("location.hash = '#/settings';");
    const dark = await until(() => driver.findElement(By.css('input[type=radio][value="dark"]')), "the Dark choice");
    await dark.click();
    await until(async () => (await driver.executeScript("return getComputedStyle(document.documentElement).backgroundColor;")) === "rgb(43, 43, 43)", "the page to turn dark");
    await until(() => readFileSync(file, "utf8").includes('mode = "dark"'), "the file to say dark");
    await driver.executeScript("document.querySelector('input[type=radio][value=\"light\"]').click();");
    await until(async () => (await driver.executeScript("return getComputedStyle(document.documentElement).backgroundColor;")) === "rgb(255, 255, 255)", "the page to turn light");
  });

  it("moving the window changes nothing on disk until quit, and the next start puts it back", limit, async () => {
    const folder = newFolder();
    try {
      const first = await launch({ folder });
      const file = settingsIn(first.home);
      let before;
      try {
        before = await until(() => existsSync(file) && readFileSync(file, "utf8"), "the settings file");
        await first.driver.invoke("plugin:window|set_position", { x: 131, y: 97 });
        await until(async () => (await first.driver.invoke("plugin:window|outer_position")).value.x === 131, "the window to move");
        await sleep(1000);
        assert.equal(readFileSync(file, "utf8"), before);
        await quit(first);
      } finally {
        await first.stop();
      }
      const after = readFileSync(file, "utf8");
      assert.notEqual(after, before);
      assert.match(after, /^x +=  ?131 +# factory 0$/m);
      assert.match(after, /^y +=  ?97 +# factory 0$/m);
      assert.match(after, /^width +=  ?800 +# factory 0$/m);
      assert.match(after, /^scale  = 100 +# factory 0$/m);

      const second = await launch({ folder });
      try {
        await shown(second.driver);
        assert.deepEqual((await second.driver.invoke("plugin:window|outer_position")).value, { x: 131, y: 97 });
        assert.deepEqual((await second.driver.invoke("plugin:window|inner_size")).value, { width: 800, height: 400 });
      } finally {
        await second.stop();
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test("About shows the libtorrent version the engine reported", async ({ driver }) => {
    await driver.executeScript("location.hash = '#/about';");
    const row = await until(async () => {
      const text = await driver.executeScript(`return document.querySelector('dd[data-key="libtorrent"]')?.textContent ?? "";`);
      return text.includes(", pid ") && text;
    }, "the libtorrent row with the engine's pid");
    const engine = (await driver.invoke("engine_status")).value;
    assert.match(row, new RegExp(`^\\d+\\.\\d+\\.\\d+.*, pid ${engine.pid}$`));
    const rows = await driver.executeScript(`return [...document.querySelectorAll(".key-values dt")].map((dt) => dt.textContent);`);
    assert.deepEqual(rows.slice(0, 3), [product.name, "libtorrent", "Web view"]);
    const webview = await driver.executeScript(`return document.querySelector('dd[data-key="Web view"]').textContent;`);
    assert.match(webview, /^WebKit \d+\.\d+\.\d+, WebKitGTK$/);
  });

  test("Prepare download folder makes the folder, its .tolvane and lock, and tells the engine", async ({ driver, home }) => {
    const log = await runLog(home);
    await until(() => log().includes("downloads: ~/Downloads/tolvane → "), "the startup lock pass");
    assert.match(log(), /downloads: ~\/Downloads\/tolvane → .*\/Downloads\/tolvane, missing\n/);
    await click(driver, "button.prepare");
    const target = join(home, "Downloads", product.name);
    await until(() => existsSync(join(target, ".tolvane", `${product.name}.lock`)), "the lock file");
    assert.ok(statSync(join(target, ".tolvane")).isDirectory());
    await until(() => log().includes(`downloads: prepared ${target}, held`), "the prepared line");
    await until(() => log().includes(`engine: has the folders ${target}`), "the engine's folders event");
    assert.equal(await driver.executeScript("return document.querySelector('button.prepare').textContent;"), "Prepared");
    await until(async () => (await driver.executeScript("return document.querySelector('button.prepare').textContent;")) === "Prepare download folder", "the words to return", 5000);
  }, {
    // A desktop's home has its Downloads folder; the program makes only the folder inside it.
    prepare: (home) => {
      withSettings("[log]\nrecord = true\n")(home);
      mkdirSync(join(home, "Downloads"));
    },
  });

  // Under Wayland the compositor places windows; the page keeps and restores size and maximized state.
  it("starts under Wayland with the fresh size, and a second start restores size and maximized state", limit, async () => {
    const folder = newFolder();
    try {
      const first = await launch({ folder, wayland: true });
      const file = settingsIn(first.home);
      try {
        await shown(first.driver);
        assert.deepEqual((await first.driver.invoke("plugin:window|inner_size")).value, { width: 900, height: 450 });
        await first.driver.invoke("plugin:window|set_size", { width: 1000, height: 520 });
        await until(async () => (await first.driver.invoke("plugin:window|inner_size")).value.width === 1000, "the window to take the new size");
        await sleep(500);
        await first.driver.invoke("plugin:window|maximize");
        await until(async () => (await first.driver.invoke("plugin:window|is_maximized")).value, "the window to maximize");
        await sleep(500);
        await quit(first);
      } finally {
        await first.stop();
      }
      const text = readFileSync(file, "utf8");
      assert.match(text, /^width +=  ?1000 +# factory 0$/m);
      assert.match(text, /^height +=  ?520 +# factory 0$/m);
      assert.match(text, /^maximized = true +# factory false$/m);

      const second = await launch({ folder, wayland: true });
      try {
        await until(async () => (await second.driver.invoke("plugin:window|is_maximized")).value, "the window to open maximized");
        assert.equal((await second.driver.invoke("plugin:window|is_visible")).value, true);
      } finally {
        await second.stop();
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
