// Whether memory grows on the connection page: the real program in the rig with its swarm
// (tests/rig/rig.sh --swarm), a check every minute and a test session joined to the seeder the whole
// time. Samples resident and proportional memory of every process of the program after each check and
// prints one table and a verdict. Not a test; scripts/measure-growth.sh starts it in the rig.
//   node scripts/measure/growth.mjs [minutes] [both|checks|session]      (inside the rig; 30, both)
// "checks" leaves the session out and "session" the minute's checks (the first check still runs), to
// tell which of the two a growth comes with.
import { execFileSync } from "node:child_process";
import { readFileSync, readlinkSync } from "node:fs";
import { basename, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { choose, descendants, launch, shown, until } from "../../tests/e2e/harness.mjs";
import { openConnectionPage, timedCheck } from "../../tests/rig/connection-page.mjs";

const minutes = Number(process.argv[2] ?? 30);
const runs = process.argv[3] ?? "both";
const checking = runs !== "session";
const sessioning = runs !== "checks";
const bound = 10;
const rigDir = process.env.TOLVANE_RIG_DIR;
if (!rigDir || !Number.isInteger(minutes) || minutes < 1 || !["both", "checks", "session"].includes(runs)) {
  console.error("usage, inside the rig with its swarm: node scripts/measure/growth.mjs [minutes] [both|checks|session]");
  process.exit(2);
}
const torrent = join(rigDir, "swarm", "swarm.torrent");

// The program's processes by what they run; anything else it starts is summed as "other".
const GROUPS = [
  ["host", "tolvane"],
  ["web", "WebKitWebProcess"],
  ["network", "WebKitNetworkProcess"],
  ["engine", "tolvane-engine"],
];

function field(text, pattern) {
  return Number(text.match(pattern)?.[1] ?? 0);
}

// Resident and proportional memory of the host and everything below it, in KiB, by group.
function sample(host) {
  const groups = Object.fromEntries([...GROUPS.map(([group]) => [group, 0]), ["other", 0]]);
  const others = new Set();
  let rss = 0;
  let anon = 0;
  let pss = 0;
  for (const pid of [host, ...descendants(host)]) {
    let name;
    let resident;
    let anonymous;
    let proportional;
    try {
      // comm is cut at 15 characters; the executable's name is whole.
      name = basename(readlinkSync(`/proc/${pid}/exe`));
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      resident = field(status, /^VmRSS:\s+(\d+)/m);
      anonymous = field(status, /^RssAnon:\s+(\d+)/m);
      proportional = field(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"), /^Pss:\s+(\d+)/m);
    } catch {
      continue; // ended meanwhile
    }
    const group = GROUPS.find(([, program]) => program === name)?.[0];
    if (!group) others.add(name);
    groups[group ?? "other"] += resident;
    rss += resident;
    anon += anonymous;
    pss += proportional;
  }
  return { groups, others: [...others], rss, anon, pss };
}

// Established TCP connections between the engine and the seeder's address, seen by the kernel.
function seederConnections(engine) {
  const lines = execFileSync("ss", ["-Htnp", "state", "established"], { encoding: "utf8" }).split("\n");
  return lines.filter((line) => line.includes(`pid=${engine},`) && /\s127\.0\.0\.2:\d+/.test(line)).length;
}

// Whole milliseconds from pressing Check to the button coming back, for the table.
const check = async (driver) => Math.round(await timedCheck(driver, 20));

// What the page holds, read in the page so the log box's text never crosses to this side.
function pageState(driver) {
  return driver.executeScript(`const log = document.querySelector("#log").value;
    const row = (key) => document.querySelector('.connection dd[data-key="' + key + '"]')?.textContent ?? "";
    return {
      log: log.length,
      nodes: document.getElementsByTagName("*").length,
      session: row("Session"),
      alerts: row("Alerts"),
      heap: performance.memory?.usedJSHeapSize ?? null,
    };`);
}

// Opens the swarm's torrent through "Open…". On a busy machine the typed path now and then leads
// nowhere and the torrent is never read, so such a panel is closed and the whole step tried again.
async function openTorrent(app) {
  const read = () => app.driver.executeScript(`return document.querySelector("#log").value.includes("swarm.bin, 1 file");`);
  for (let attempt = 1; ; attempt++) {
    await app.driver.executeScript(`document.querySelector("#open").click();`);
    try {
      await choose(app, torrent);
      await until(read, "the torrent to be read");
      return;
    } catch (error) {
      if (attempt === 3) throw error;
      console.error(`growth: opening the torrent failed, ${error.message}; trying again`);
      await app.shell(`xdotool search --onlyvisible --name '^Open$' windowactivate --sync key Escape`);
      await sleep(1000);
    }
  }
}

const mib = (kib) => (kib / 1024).toFixed(1);
// How often the session has connected to a peer and lost one, from the page's "Alerts" row.
const count = (alerts, type) => Number(alerts.match(new RegExp(`(\\d+) ${type}\\b`))?.[1] ?? 0);
const peers = (alerts) => `${count(alerts, "peer_connect")}/${count(alerts, "peer_disconnected")}`;
const rows = [];

const app = await launch();
try {
  const { driver } = app;
  await shown(driver);
  await openConnectionPage(driver);
  const { value: host } = await driver.invoke("process_id");

  const record = async (label, checkMs) => {
    const { value: status } = await driver.invoke("engine_status");
    const engine = status?.running ? status.pid : null;
    const row = { label, checkMs, ...sample(host), page: await pageState(driver), seeder: engine ? seederConnections(engine) : 0 };
    rows.push(row);
    console.error(
      `growth: ${label}: ${mib(row.rss)} MiB resident, ${mib(row.pss)} MiB proportional, check ${checkMs} ms, ` +
        `log ${row.page.log} characters, ${row.seeder} connection(s) to the seeder; ${row.page.session}; alerts: ${row.page.alerts}`,
    );
    return row;
  };

  await record("first", await check(driver));

  if (sessioning) {
    await openTorrent(app);
    await driver.executeScript(`document.querySelector("#start").click();`);
    await until(() => driver.executeScript(`return document.querySelector("#log").value.includes("joined the swarm of swarm.bin");`), "the torrent to be added");
    await until(() => driver.executeScript(`return /peer_connect .*; connected to a peer/.test(document.querySelector("#log").value);`), "the session to connect to the seeder", 60_000);
  }

  const started = Date.now();
  for (let minute = 0; minute <= minutes; minute++) {
    await sleep(Math.max(0, started + minute * 60_000 - Date.now()));
    const checkMs = checking ? await check(driver) : "";
    // Let the check's last answers settle before reading.
    await sleep(2000);
    const row = await record(String(minute), checkMs);
    if (sessioning && !row.page.session.startsWith("running on port")) throw new Error(`the session is not running: ${row.page.session}`);
  }
} finally {
  await app.stop();
}

const names = [...GROUPS.map(([group]) => group), ...(rows.some((row) => row.groups.other) ? ["other"] : [])];
const heap = rows.some((row) => row.page.heap !== null);
const header = ["minute", ...names.map((name) => `${name} RSS`), "total RSS", "total anon", "total PSS", "log chars", "elements", "seeder now", "peers in/out", ...(heap ? ["JS heap"] : [])];
const what = { both: "a check every minute and a test session running", checks: "a check every minute, no test session", session: "a test session running, no checks after the first" }[runs];
console.log(`\nMemory in MiB over ${minutes} minutes, ${what}; ${rows[0].label} is after the first check, before the session started.\n`);
console.log(`| ${header.join(" | ")} |`);
console.log(`|${header.map(() => "---").join("|")}|`);
for (const row of rows) {
  const cells = [row.label, ...names.map((name) => mib(row.groups[name])), mib(row.rss), mib(row.anon), mib(row.pss), row.page.log, row.page.nodes, row.seeder, peers(row.page.alerts)];
  if (heap) cells.push(row.page.heap === null ? "" : mib(row.page.heap / 1024));
  console.log(`| ${cells.join(" | ")} |`);
}
const others = [...new Set(rows.flatMap((row) => row.others))];
if (others.length) console.log(`\nother: ${others.join(", ")}`);
if (!heap) console.log("\nJS heap: not readable from the page (performance.memory is not in WebKit).");
console.log("total anon: the resident part that is no file's (heaps, JavaScript, caches), summed over the processes.");
console.log("total PSS: shared pages divided among every process that maps them, so it falls while other WebKit programs run on the machine; compare it within quiet stretches only.");
console.log(
  "seeder now: established TCP connections between the engine and the seeder (127.0.0.2) at the sample. The session joins in " +
    "upload mode and the seeder is a seed, so libtorrent closes their connection at once (\"upload to upload connection\") " +
    "and the session connects anew after each announce.",
);
console.log("peers in/out: peer_connect and peer_disconnected alerts since the session started, from the page's Alerts row.");

const first = rows[0];
const zero = rows[1];
const last = rows.at(-1);
const change = (from) => ((last.rss - from.rss) / from.rss) * 100;
const say = (value) => `${value >= 0 ? "+" : ""}${value.toFixed(1)}%`;
const verdict = Math.abs(change(first)) <= bound ? "within" : "beyond";
console.log(
  `\nverdict: total resident ${mib(last.rss)} MiB at minute ${last.label} vs ${mib(first.rss)} MiB after the first check: ` +
    `${say(change(first))}, ${verdict} the ${bound}% bound` +
    ` (vs ${mib(zero.rss)} MiB at minute 0 with the session running: ${say(change(zero))})`,
);
process.exitCode = verdict === "within" ? 0 : 1;
