// Downloading and seeding in the real program, against a seeder nobody here wrote (transmission-
// daemon, with opentracker) on loopback: a torrent file handed to a second copy, a magnet link, one
// chosen in the open panel, each through the confirmation bar; pausing and resuming; removing a
// torrent with its files; a file deleted by hand and checked again; and the list coming back after a
// restart. Run it where only loopback is up:
// unshare --net bash -c 'ip link set lo up; node --test tests/e2e/transfers.test.mjs'
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { execFileSync } from "node:child_process";
import { choose, descendants, end, ended, launch, newFolder, product, program, start, startedLog, until, withSettings } from "./harness.mjs";
import { startSwarm } from "./swarm/swarm.mjs";

async function click(driver, selector) {
  await (await until(() => driver.findElement(By.css(selector)), selector)).click();
}

const here = import.meta.dirname;

const text = (driver, selector) => driver.executeScript(`return document.querySelector(arguments[0])?.textContent.trim() ?? null;`, selector);

// What a row shows: its state words, percentage and standing, or null while there is no row.
const row = (driver, id) =>
  driver.executeScript(
    `const row = document.querySelector('li.row[data-id="' + arguments[0] + '"]');
     return row && { state: row.querySelector(".state").textContent, percent: row.querySelector(".percent").textContent,
       standing: row.dataset.standing, name: row.querySelector(".name").textContent, pointed: row.classList.contains("pointed") };`,
    id,
  );

const rowIs = (driver, id, wanted, what, timeout = 60000) =>
  until(async () => {
    const now = await row(driver, id);
    return now && Object.entries(wanted).every(([key, value]) => now[key] === value) && now;
  }, what, timeout);

// Every file below `folder` with its bytes, by path relative to it.
function contentOf(folder, below = "") {
  const found = {};
  const here = join(folder, below);
  if (statSync(here).isFile()) return { [below]: readFileSync(here).toString("base64") };
  for (const name of readdirSync(here)) Object.assign(found, contentOf(folder, join(below, name)));
  return found;
}

const sameContent = (a, b) => assert.deepEqual(contentOf(b), contentOf(a), `${b} holds what ${a} holds`);

async function quit(app) {
  const pid = (await app.driver.invoke("process_id")).value;
  await app.driver.invoke("lifecycle_exit").catch(() => {});
  await until(() => ended(pid), "the program to end");
}

it("adds torrents only through the bar, downloads and seeds them, removes one with its files, mends a deleted file, and brings the list back after a restart", { timeout: 540_000 }, async (t) => {
  const folder = newFolder();
  const swarm = await startSwarm(join(folder, "swarm"), [
    { name: "album", sizes: [900_000, 1_200_000, 700_000] },
    { name: "single.bin", sizes: [600_000] },
    { name: "extra.bin", sizes: [300_000] },
  ], { uploadKib: 384 });
  const [album, single, extra] = swarm.torrents;
  const downloads = join(folder, "home", "Downloads", product.name);
  let app;
  try {
    app = await launch({
      folder,
      prepare: (home) => {
        withSettings("[log]\nrecord = true\n")(home);
        mkdirSync(join(home, "Downloads", product.name), { recursive: true });
        // A file of the person's own, which no removal may touch.
        writeFileSync(join(home, "Downloads", product.name, "notes.txt"), "mine");
      },
    });
    const { driver, shell, home } = app;
    await startedLog(home);
    assert.match(await text(driver, ".transfers .empty"), /^No torrents yet/);

    await t.test("a torrent file handed to a second copy waits in the bar until Download", async () => {
      const second = await shell(`env -u DISPLAY -u WAYLAND_DISPLAY '${program}' '${album.file}'; echo "status $?"`);
      assert.match(second.out, /status 0$/);
      await until(async () => (await text(driver, ".offer .name")) === "album", "the bar to name the torrent");
      assert.equal(await text(driver, ".offer .details"), "2734 KB, 3 files");
      assert.equal(await text(driver, ".offer .folder"), downloads);
      await sleep(1500);
      assert.equal(await row(driver, album.v1), null, "nothing starts without Download");
      assert.deepEqual(readdirSync(downloads).sort(), [".tolvane", "notes.txt"]);
      await click(driver, ".offer .download");
      await until(async () => (await driver.findElements(By.css(".offer"))).length === 0, "the bar to go");
    });

    await t.test("downloading shows in the title; pausing holds it and resuming finishes it, then it seeds", async (t) => {
      const started = Date.now();
      const seen = [];
      await until(async () => {
        const now = await row(driver, album.v1);
        if (now && seen.at(-1) !== `${now.state} ${now.percent}`) seen.push(`${now.state} ${now.percent}`);
        return now?.state === "downloading" && now.percent !== "0%";
      }, "the first pieces to arrive", 90000).catch((error) => {
        throw new Error(`${error.message}; the row said ${seen.join(", ")}`);
      });
      t.diagnostic(`the first pieces came ${((Date.now() - started) / 1000).toFixed(1)} s after Download`);
      const title = await until(async () => {
        const now = await driver.getTitle();
        return /^tolvane \u2193 \d+ (bytes|KB|MB)\/s \u2191 \d+ (byte|bytes|KB|MB)\/s$/.test(now) && now;
      }, "the rates in the page's title");
      const windows = await shell("wmctrl -l");
      assert.match(windows.out, /tolvane \u2193 /, `the window is titled as the page: ${title}`);

      await click(driver, `li.row[data-id="${album.v1}"] .pause`);
      const paused = await rowIs(driver, album.v1, { state: "paused", standing: "paused" }, "the pause");
      await sleep(2500);
      const later = await row(driver, album.v1);
      assert.equal(later.percent, paused.percent, "nothing more arrives while paused");
      assert.notEqual(later.percent, "100%");

      await click(driver, `li.row[data-id="${album.v1}"] .resume`);
      const resumed = Date.now();
      await rowIs(driver, album.v1, { state: "downloading" }, "the resume", 10000);
      // The engine calls the seeder again a few seconds after the resume; the rest is the download.
      await rowIs(driver, album.v1, { state: "seeding", percent: "100%" }, "the download to finish and seed", 120000);
      t.diagnostic(`finished ${((Date.now() - resumed) / 1000).toFixed(1)} s after the resume`);
      sameContent(album.content, join(downloads, "album"));
      await until(async () => (await driver.getTitle()) === product.name, "the title to say only the name once nothing moves");
    });

    await t.test("handing over a listed torrent again points at its row instead", async () => {
      await shell(`env -u DISPLAY -u WAYLAND_DISPLAY '${program}' '${album.file}'`);
      // The file waits in the bar while the engine reads it, and leaves once it is known to be listed;
      // the row keeps its mark from when it was added, so the bar's emptying is what shows it here.
      await sleep(2000);
      await until(async () => (await driver.findElements(By.css(".offer"))).length === 0, "the bar to let the listed torrent go", 15000);
      await rowIs(driver, album.v1, { pointed: true }, "the row to be pointed at", 15000);
    });

    await t.test("a magnet link is named in the bar by its display name and downloaded the same", async () => {
      await shell(`env -u DISPLAY -u WAYLAND_DISPLAY '${program}' '${single.magnet}'`);
      await until(async () => (await text(driver, ".offer .name")) === "single.bin", "the bar to name the magnet link");
      assert.match(await text(driver, ".offer .details"), /^Magnet link/);
      await click(driver, ".offer .download");
      await rowIs(driver, single.v1, { state: "seeding", percent: "100%", name: "single.bin" }, "the magnet link's torrent to finish", 90000);
      sameContent(single.content, join(downloads, "single.bin"));
    });

    await t.test("Add torrent… puts up the open panel, and what is chosen goes through the bar", async () => {
      await click(driver, ".transfers .add");
      await choose(app, extra.file);
      await until(async () => (await text(driver, ".offer .name")) === "extra.bin", "the chosen torrent in the bar");
      await click(driver, ".offer .download");
      await rowIs(driver, extra.v1, { state: "seeding", percent: "100%" }, "the chosen torrent to finish", 90000);
    });

    await t.test("Remove with files asks, naming what goes, and deletes only that torrent's files", async () => {
      await click(driver, `li.row[data-id="${extra.v1}"] .remove-files`);
      const question = await until(() => text(driver, "dialog.ask[open]"), "the question");
      assert.match(question, /Remove “extra\.bin” and delete its files\?/);
      assert.ok(question.includes(join(downloads, "extra.bin")), question);
      await click(driver, "dialog.ask .delete");
      await until(async () => (await row(driver, extra.v1)) === null, "the row to go");
      await until(() => !existsSync(join(downloads, "extra.bin")), "its file to be deleted");
      assert.deepEqual(readdirSync(join(downloads, ".tolvane")).filter((name) => name.startsWith(extra.v1)), []);
      assert.equal(readFileSync(join(downloads, "notes.txt"), "utf8"), "mine");
      sameContent(album.content, join(downloads, "album"));
      sameContent(single.content, join(downloads, "single.bin"));
    });

    await t.test("a file deleted by hand stops its torrent when a peer asks for it, and Re-check fetches it again", async () => {
      const gone = join(downloads, "album", "part1.bin");
      rmSync(gone);
      // A peer that asks this copy alone for the album, so the missing file is read.
      const port = readFileSync(join(downloads, ".tolvane", "port"), "utf8").trim();
      const leecher = start("/usr/bin/python3", [join(here, "swarm", "leecher.py"), album.file, join(folder, "leecher"), "127.0.0.1", port]);
      try {
        await rowIs(driver, album.v1, { standing: "error", state: "No such file or directory: album/part1.bin" }, "the missing file's error", 60000);
      } finally {
        await end(leecher);
      }
      // transmission still takes this copy for the seed it was and keeps it choked, so another seed
      // joins the swarm to give the missing file.
      const seed = start("aria2c", ["--interface", "127.0.0.4", "--dir", dirname(album.content), "--enable-dht=false", "--enable-dht6=false",
        "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--seed-ratio=0.0", "--check-integrity=true", "--bt-hash-check-seed=true",
        "--summary-interval=0", "--quiet=true", album.file]);
      try {
        await click(driver, `li.row[data-id="${album.v1}"] .recheck`);
        const seen = new Set();
        await until(async () => {
          const now = await row(driver, album.v1);
          if (now) seen.add(now.state);
          return now?.state === "seeding" && now.percent === "100%";
        }, "the album to be whole again", 120000).catch((error) => {
          throw new Error(`${error.message}; the row said ${[...seen].join(", ")}`);
        });
        assert.ok(seen.has("downloading"), `the missing part came from the swarm: ${[...seen].join(", ")}`);
        sameContent(album.content, join(downloads, "album"));
      } finally {
        await end(seed);
      }
    });

    await t.test("after a restart the list comes back, seeding without downloading again, the paused one paused", async () => {
      await click(driver, `li.row[data-id="${single.v1}"] .pause`);
      await rowIs(driver, single.v1, { state: "paused" }, "the pause");
      await quit(app);
      await app.stop();
      app = null;
      // No seeder any more: what seeds after the restart was never fetched again.
      await swarm.stopSeeding();
      const stamp = statSync(join(downloads, "album", "part0.bin")).mtimeMs;

      app = await launch({ folder });
      const { driver: again } = app;
      const seen = new Set();
      await until(async () => {
        const now = await row(again, album.v1);
        if (now) seen.add(now.state);
        return now?.state === "seeding" && now.percent === "100%";
      }, "the album to seed again");
      assert.ok(!seen.has("downloading"), `states seen: ${[...seen].join(", ")}`);
      await rowIs(again, single.v1, { state: "paused", percent: "100%" }, "the paused one, still paused");
      assert.equal(await row(again, extra.v1), null);
      assert.equal(statSync(join(downloads, "album", "part0.bin")).mtimeMs, stamp, "the album's files were not written again");
      sameContent(album.content, join(downloads, "album"));
    });
  } finally {
    await app?.stop();
    await swarm.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

// The bytes of `torrent` that its saved resume file in `folder` counts as verified.
const savedAsVerified = (folder, torrent) =>
  Number(execFileSync("/usr/bin/python3", [join(here, "swarm", "resume_pieces.py"), torrent.file, join(folder, ".tolvane", `${torrent.v1}.resume`)], { encoding: "utf8" }).trim());

const percentOf = (shown) => Number(shown.percent.replace("%", ""));

it("killed half way, only the program's own process or every process of it, it starts again without fetching the verified part again", { timeout: 360_000 }, async (t) => {
  const folder = newFolder();
  // Slow enough that the engine's periodic save comes before the end of the download.
  const swarm = await startSwarm(join(folder, "swarm"), [
    { name: "first.bin", sizes: [4_000_000] },
    { name: "second.bin", sizes: [4_000_000] },
  ], { uploadKib: 160 });
  const downloads = join(folder, "home", "Downloads", product.name);
  let app;
  try {
    app = await launch({ folder, prepare: () => mkdirSync(downloads, { recursive: true }) });
    const cases = [
      // The engine sees the end of its input and saves before it ends.
      { torrent: swarm.torrents[0], what: "the program's own process", every: false },
      // Nothing saves: what counts is the engine's last periodic save.
      { torrent: swarm.torrents[1], what: "every process of the program at once", every: true },
    ];
    for (const { torrent, what, every } of cases) {
      await t.test(`killed: ${what}`, async (t) => {
        const { driver, shell } = app;
        await shell(`env -u DISPLAY -u WAYLAND_DISPLAY '${program}' '${torrent.file}'`);
        await until(async () => (await text(driver, ".offer .name")) === torrent.name, "the bar to name the torrent");
        await click(driver, ".offer .download");
        const shown = await until(async () => {
          const now = await row(driver, torrent.v1);
          if (!now || now.state !== "downloading" || percentOf(now) < 20) return false;
          return !every || savedAsVerified(downloads, torrent) > 0 ? now : false;
        }, "a part of the download, saved", 90000);
        assert.ok(percentOf(shown) < 90, `the kill came too late to tell anything: ${shown.percent}`);

        const pid = (await driver.invoke("process_id")).value;
        const family = descendants(pid);
        for (const killed of every ? [pid, ...family] : [pid]) process.kill(killed, "SIGKILL");
        await until(() => family.every(ended), "every process of the program to end", 15000);
        await app.stop();
        app = null;

        const verified = savedAsVerified(downloads, torrent);
        if (!every) assert.ok(verified >= ((percentOf(shown) - 1) / 100) * torrent.size, `saved at the end: ${verified} of ${torrent.size}, shown ${shown.percent}`);
        assert.ok(verified < torrent.size);
        const sentBefore = await swarm.uploaded(torrent.v1);
        app = await launch({ folder });
        await rowIs(app.driver, torrent.v1, { state: "seeding", percent: "100%" }, "the download to finish after the restart", 120000);
        const sentAgain = (await swarm.uploaded(torrent.v1)) - sentBefore;
        t.diagnostic(`shown ${shown.percent} at the kill; saved as verified ${verified} of ${torrent.size}; sent after the restart ${sentAgain}`);
        assert.ok(sentAgain > 0, "the seeder's count moves");
        // Its count runs a few kB above the pieces it sends (about 0.2 % here); a verified piece
        // fetched again would put it a whole piece (16 KiB) or more above what was not verified.
        assert.ok(sentAgain < torrent.size - verified + 16384, `after the restart the seeder sent ${sentAgain}, a piece or more beyond the ${torrent.size - verified} not yet verified`);
        sameContent(torrent.content, join(downloads, torrent.name));
      });
    }
    await quit(app);
  } finally {
    await app?.stop();
    await swarm.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

// A torrent of its own and nothing seeding it: for what happens before any download.
function torrentIn(folder, name) {
  const content = join(folder, "content");
  mkdirSync(content, { recursive: true });
  const file = join(folder, `${name}.torrent`);
  const v1 = execFileSync("/usr/bin/python3", [join(here, "swarm", "make_torrent.py"), content, file, name, "http://127.0.0.3:9/announce", "5000"], { encoding: "utf8" }).trim();
  return { name, file, v1 };
}

// Another program on the test's desktop (see other_program.py), ready.
async function otherProgram(app, ...args) {
  const other = start("/usr/bin/python3", [join(here, "swarm", "other_program.py"), ...args], { env: app.env });
  await until(() => /^ready$/m.test(other.output), "the other program");
  return other;
}

const barName = (driver) => text(driver, ".offer .name");
const cancelBar = (driver) => click(driver, ".offer .cancel");

it("every way of handing over a torrent raises the bar, one at a time, and a missing folder is offered to be prepared", { timeout: 240_000 }, async (t) => {
  const folder = newFolder();
  const torrents = join(folder, "torrents");
  const [launched, opened, dropped, second] = ["launched.bin", "opened.bin", "dropped.bin", "second.bin"].map((name) => torrentIn(torrents, name));
  const magnet = `magnet:?xt=urn:btih:${"5".repeat(40)}&dn=pasted%20link&tr=http%3A%2F%2F127.0.0.3%3A9%2Fannounce`;
  const app = await launch({
    folder,
    args: [launched.file],
    // A desktop's home has its Downloads folder; the program's own folder in it is not made yet.
    prepare: (home) => {
      withSettings("[log]\nrecord = true\n")(home);
      mkdirSync(join(home, "Downloads"));
    },
  });
  const others = [];
  try {
    const { driver, shell, home } = app;
    const downloads = join(home, "Downloads", product.name);

    await t.test("a torrent the program was started with waits in the bar, and a missing folder can be prepared from it", async () => {
      await until(async () => (await barName(driver)) === "launched.bin", "the launch arrival in the bar");
      await startedLog(home);
      assert.equal(await text(driver, ".offer .into.none"), "No download folder is ready to take it.");
      assert.equal(await driver.executeScript("return document.querySelector('.offer .download').disabled;"), true);
      await click(driver, ".offer .get-folder");
      await until(async () => (await text(driver, ".offer .folder")) === downloads, "the prepared folder in the bar");
      assert.equal(await driver.executeScript("return document.querySelector('.offer .download').disabled;"), false);
      await cancelBar(driver);
      await until(async () => (await driver.findElements(By.css(".offer"))).length === 0, "the bar to go");
      assert.equal(await row(driver, launched.v1), null);
    });

    await t.test("File, Open… says what the box answered and puts the chosen torrent in the bar", async () => {
      await shell(`wmctrl -a '${product.name}'`);
      await shell("xdotool key --clearmodifiers ctrl+o");
      await choose(app, opened.file);
      await until(async () => (await text(driver, ".dialog-spike .status")) === `File, Open\u2026: chose ${opened.file}`, "the status line");
      await until(async () => (await barName(driver)) === "opened.bin", "the opened torrent in the bar");
    });

    await t.test("several at once wait in order, and one already waiting is not queued twice", async () => {
      await shell(`env -u DISPLAY '${program}' '${second.file}' '${opened.file}'`);
      await until(async () => (await text(driver, ".offer .queue")) === "1 of 2", "two in the bar");
      await cancelBar(driver);
      await until(async () => (await barName(driver)) === "second.bin", "the next one");
      assert.equal(await text(driver, ".offer .queue"), null);
      await cancelBar(driver);
    });

    await t.test("a magnet link pasted into the page is named by its display name", async () => {
      others.push(await otherProgram(app, "copy", magnet));
      await shell(`wmctrl -a '${product.name}'`);
      await driver.executeScript("document.activeElement?.blur();");
      await shell("xdotool key --clearmodifiers ctrl+v");
      await until(async () => (await barName(driver)) === "pasted link", "the pasted link in the bar");
      assert.match(await text(driver, ".offer .details"), /^Magnet link/);
      await cancelBar(driver);
    });

    await t.test("a magnet link with no whole info-hash is refused in the bar, with nothing to do but Cancel", async () => {
      const broken = "magnet:?xt=urn:btih:zz&dn=broken";
      await shell(`env -u DISPLAY -u WAYLAND_DISPLAY '${program}' '${broken}'`);
      await until(async () => (await barName(driver)) === "broken", "the refused link in the bar");
      assert.equal(await text(driver, ".offer .details"), `not a magnet link: ${broken}`);
      const buttons = await driver.executeScript("return [...document.querySelectorAll('.offer button')].map((b) => b.textContent.trim());");
      assert.deepEqual(buttons, ["Cancel"]);
      assert.equal(await text(driver, ".offer .into"), "", "no folder is named for what goes nowhere");
      await cancelBar(driver);
    });

    await t.test("a torrent file dragged from another program onto the window", async () => {
      const other = await otherProgram(app, "drag", `file://${dropped.file}`);
      others.push(other);
      await sleep(1000);
      const { out } = await shell("xdotool search --onlyvisible --name '^other program$' getwindowgeometry");
      const [, x, y] = /Position: (\d+),(\d+)/.exec(out).map(Number);
      const { out: target } = await shell(`xdotool search --onlyvisible --name '^${product.name}' getwindowgeometry`);
      const [, tx, ty] = /Position: (\d+),(\d+)/.exec(target).map(Number);
      // A drag by hand: press, move past GTK's threshold, travel, linger over the target, let go.
      // The X server sometimes loses one such gesture under load, so it is made up to three times.
      const from = [x + 60, y + 50];
      const to = [tx + 300, ty + 200];
      for (let attempt = 0; attempt < 3 && (await barName(driver)) !== "dropped.bin"; attempt++) {
        await shell(`xdotool mousemove ${from[0]} ${from[1]}`);
        await sleep(200);
        await shell("xdotool mousedown 1");
        await sleep(200);
        for (let step = 1; step <= 25; step++) {
          await shell(`xdotool mousemove ${Math.round(from[0] + (step * (to[0] - from[0])) / 25)} ${Math.round(from[1] + (step * (to[1] - from[1])) / 25)}`);
          await sleep(60);
        }
        for (const nudge of [4, 8, 4]) {
          await shell(`xdotool mousemove ${to[0] + nudge} ${to[1] + nudge}`);
          await sleep(250);
        }
        await shell("xdotool mouseup 1");
        await until(async () => (await barName(driver)) === "dropped.bin", "the drop", 4000).catch(() => {});
      }
      await until(async () => (await barName(driver)) === "dropped.bin", "the dropped torrent in the bar");
    });
  } finally {
    for (const other of others) await end(other);
    await app.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
