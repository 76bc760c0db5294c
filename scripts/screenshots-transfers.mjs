// Takes screenshots of Home with torrents downloading, seeding, paused and in error, and with the
// confirmation bar up, in light and dark, at the fresh window size on a 1440 by 900 screen and
// maximized, into the folder given (default tests/e2e/artifacts/transfers). The torrents come from a
// swarm on loopback (transmission-daemon seeding, aria2c fetching), so run it where only loopback is
// up, as root:
//
//     unshare --net bash -c 'ip link set lo up; node scripts/screenshots-transfers.mjs /tmp/home-shots'
//
// For looking at, not for tests.
import { cpSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { launch, newFolder, product, program, shown, start, end, until, withSettings } from "../tests/e2e/harness.mjs";
import { startSwarm } from "../tests/e2e/swarm/swarm.mjs";

const out = process.argv[2] ?? "tests/e2e/artifacts/transfers";
mkdirSync(out, { recursive: true });

const MB = 1_000_000;
const folder = newFolder();
const swarm = await startSwarm(
  join(folder, "swarm"),
  [
    { name: "debian-12.8.0-amd64-netinst.iso", sizes: [64 * MB] },
    { name: "Big Buck Bunny (1080p, 2008)", sizes: [9 * MB, 120_000, 40_000] },
    { name: "Project Gutenberg - the 100 most read books, plain text and EPUB", sizes: [4 * MB, 3 * MB, 2 * MB] },
    { name: "broken-archive.tar.zst", sizes: [3 * MB] },
    { name: "Sintel (2010) - Blender Foundation open movie, 4K master with subtitles in eleven languages", sizes: [2 * MB] },
    { name: "ubuntu-24.04.1-desktop-amd64.iso", sizes: [6 * MB] },
  ],
  { uploadKib: 220 },
);
const [debian, bunny, gutenberg, broken, sintel, ubuntu] = swarm.torrents;
const downloads = join(folder, "home", "Downloads", product.name);
const peers = [];
const app = await launch({
  folder,
  screen: "1440x900",
  prepare: (home) => {
    withSettings("[log]\nrecord = true\n")(home);
    mkdirSync(downloads, { recursive: true });
    // Already here, so these seed at once.
    for (const torrent of [bunny, sintel]) cpSync(torrent.content, join(downloads, torrent.name), { recursive: true });
    // A folder where the torrent's file must go: writing it fails, which stops the torrent.
    mkdirSync(join(downloads, broken.name));
  },
});
const { driver, shell, env } = app;
const hand = (text) => shell(`env -u DISPLAY '${program}' '${text}'`);
const script = (body, ...args) => driver.executeScript(body, ...args);
const rowState = (id) => script(`return document.querySelector('li.row[data-id="' + arguments[0] + '"] .state')?.textContent ?? null;`, id);

async function download(torrent) {
  await hand(torrent.file);
  await until(async () => (await script("return document.querySelector('.offer .name')?.textContent;")) === torrent.name, `the bar for ${torrent.name}`);
  await script("document.querySelector('.offer .download').click();");
  await until(() => rowState(torrent.v1), `the row of ${torrent.name}`);
}

try {
  await shown(driver);
  await shell("xdotool mousemove 0 0");
  const shoot = async (name) => {
    const file = join(out, `${name}.png`);
    await shell(`import -display ${env.DISPLAY} -window root ${file}`);
    console.log(file);
  };
  const both = async (name) => {
    await script("document.querySelector('main').scrollTo(0, 0);");
    for (const theme of ["light", "dark"]) {
      await driver.invoke("plugin:window|set_theme", { theme });
      await sleep(700);
      await shoot(`${name}-${theme}`);
    }
  };
  await until(() => script("return document.querySelector('.transfers .empty') !== null;"), "the empty list");
  await both("home-empty-fresh");
  for (const torrent of [gutenberg, bunny, sintel, broken]) await download(torrent);
  await until(async () => (await rowState(gutenberg.v1)) === "downloading", "Gutenberg to download");
  await sleep(12000);
  await script(`document.querySelector('li.row[data-id="${gutenberg.v1}"] .pause').click();`);
  await download(debian);
  // Someone fetching what this copy seeds, so an upload rate shows.
  peers.push(start("aria2c", ["--interface", "127.0.0.4", "--dir", join(folder, "aria2"), "--listen-port", "51413", "--enable-dht=false", "--enable-dht6=false",
    "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--seed-time=0", "--max-overall-download-limit=150K", "--summary-interval=0", "--quiet=true", bunny.file]));
  await until(async () => /\u2191/.test(await script("return document.title;")), "an upload to show", 60000);
  await until(async () => /\u2193/.test(await script(`return document.querySelector('li.row[data-id="${debian.v1}"] .down').textContent;`)), "debian's download rate", 60000);
  await sleep(3000);

  const barUp = async () => {
    await hand(ubuntu.file);
    await hand(`magnet:?xt=urn:btih:${"5".repeat(40)}&dn=archlinux-2024.12.01-x86_64.iso`);
    await until(async () => (await script("return document.querySelector('.offer .name')?.textContent;")) === ubuntu.name, "the bar");
    await sleep(1000);
  };
  const barDown = async () => {
    while (await script("const cancel = document.querySelector('.offer .cancel'); cancel?.click(); return cancel !== null;")) await sleep(300);
  };
  await both("home-transfers-fresh");
  await barUp();
  await both("home-bar-fresh");
  await driver.invoke("plugin:window|maximize");
  await sleep(800);
  await both("home-bar-maximized");
  await barDown();
  await sleep(500);
  await both("home-transfers-maximized");
} finally {
  for (const peer of peers) await end(peer);
  await app.stop();
  await swarm.stop();
  rmSync(folder, { recursive: true, force: true });
}
