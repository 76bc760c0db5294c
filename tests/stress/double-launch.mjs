// Two copies of the real program started at once on a clean data folder, many times over:
// each time exactly one must keep running, the other must leave with status 0, and the file the
// leaving copy was given must arrive in the running one (its log says "arrived by open: <path>").
//
//   node tests/stress/double-launch.mjs [runs] [at-once]      (100 and 2 unless given)
//
// Everything runs on one Xvfb with one session bus; each run has its own HOME and XDG folders. A
// failed run keeps its folder and reports where each copy was (gdb's stacks) and the run's log.
// Run it in a private network namespace (scripts/prove.sh does), since the program may look for
// updates on its own.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { end, newFolder, product, program, start, startDisplay, until } from "../e2e/harness.mjs";

// A session bus of its own for the whole run, ended by its pid.
async function startBus() {
  const daemon = start("dbus-daemon", ["--session", "--nofork", "--print-address=1", "--print-pid=1"]);
  const [address] = await until(() => (daemon.output.trim().split("\n").length >= 2 ? daemon.output.trim().split("\n") : null), "the session bus");
  return { daemon, address };
}

// What happened to one process: its exit, or null while it runs.
function watch(child) {
  const state = { ended: null };
  child.exited.then((how) => (state.ended = how));
  return state;
}

// For a failed run: each copy's state, what it said, where its threads wait, and the run's log.
async function whatWasRunning(copies, states, home) {
  const lines = [];
  for (const [n, copy] of copies.entries()) {
    lines.push(`copy ${n + 1} (pid ${copy.pid}): ${states[n].ended ? JSON.stringify(states[n].ended) : "running"}, said ${JSON.stringify(copy.output)}`);
    if (!states[n].ended) lines.push(await stacks(copy.pid));
  }
  const logs = join(home, `${product.name}-logs`);
  for (const name of existsSync(logs) ? readdirSync(logs) : []) lines.push(`${name}:\n${readFileSync(join(logs, name), "utf8")}`);
  return lines.join("\n");
}

function stacks(pid) {
  return new Promise((done) => {
    const gdb = spawn("gdb", ["-p", String(pid), "-batch", "-ex", "thread apply all bt 12"], { stdio: ["ignore", "pipe", "pipe"] });
    let text = "";
    gdb.stdout.on("data", (chunk) => (text += chunk));
    gdb.on("error", () => done("(no gdb)"));
    gdb.on("exit", () => done(text.split("\n").filter((l) => /^(Thread|#)/.test(l)).join("\n")));
  });
}

async function oneRun(number, base) {
  const folder = newFolder();
  const home = join(folder, "home");
  const env = {
    ...base,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local/state"),
    XDG_RUNTIME_DIR: join(folder, "runtime"),
  };
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  const data = join(env.XDG_DATA_HOME, product.identifier);
  mkdirSync(data, { recursive: true });
  // A log of the run, so the arrivals can be read; no update check, which would only wait on the
  // missing network.
  writeFileSync(join(data, `${product.name}.toml`), "[log]\nrecord = true\n\n[update]\nautomatic = false\n");
  const files = ["one.torrent", "two.torrent"].map((name) => join(home, name));
  for (const file of files) writeFileSync(file, "d4:infod4:name1:aee");

  // Either may go first, and the other follows within 30 ms: across the moments between the first
  // taking the lock and listening for the second.
  const order = Math.random() < 0.5 ? [0, 1] : [1, 0];
  const stagger = Math.random() * 30;
  const copies = [];
  copies[order[0]] = start(program, [files[order[0]]], { env, cwd: home });
  await sleep(stagger);
  copies[order[1]] = start(program, [files[order[1]]], { env, cwd: home });
  const states = copies.map(watch);
  const problems = [];
  let winner = -1;
  try {
    const left = await until(() => {
      const ended = states.findIndex((s) => s.ended);
      return ended >= 0 ? ended + 1 : 0;
    }, "one copy to leave", 90_000).then((n) => n - 1);
    winner = 1 - left;
    const { code, signal } = states[left].ended;
    if (code !== 0) problems.push(`the leaving copy ended with ${signal ?? "status " + code}: ${copies[left].output.trim()}`);
    // The start-up trace's timing lines are the program's own; anything else is a complaint.
    const said = copies[left].output.split("\n").filter((line) => line !== "" && !line.startsWith("trace: ")).join("\n");
    if (said !== "") problems.push(`the leaving copy said: ${said}`);

    const logs = join(home, `${product.name}-logs`);
    const log = await until(() => existsSync(logs) && readdirSync(logs).find((n) => n.endsWith(".log")), "the run's log", 30_000);
    const arrivals = await until(() => {
      const lines = readFileSync(join(logs, log), "utf8").match(/ host {2}arrived by .*/g) ?? [];
      return lines.some((line) => line.includes("arrived by open")) ? lines : null;
    }, "the handed-over file to arrive", 30_000);
    const expected = [` host  arrived by launch: ${files[winner]}`, ` host  arrived by open: ${files[left]}`];
    if (JSON.stringify(arrivals) !== JSON.stringify(expected)) problems.push(`arrivals ${JSON.stringify(arrivals)}`);
    // Give a copy that wrongly went on a moment to show itself.
    await sleep(300);
    if (states[winner].ended) problems.push(`the running copy ended too: ${JSON.stringify(states[winner].ended)}`);
  } catch (error) {
    problems.push(error.message);
  }
  // This machine's Xvfb now and then refuses one of several connections made at once (plain xdpyinfo
  // shows it too, with no copy of the program running): a copy that got past the single-instance
  // check then dies with GTK's message before it does anything. Such a run says nothing of the
  // program and is done again; only a display that refuses again and again fails the check.
  const refused = problems.length > 0 && copies.some((copy) => /cannot open display/.test(copy.output));
  if (problems.length && !refused) problems.push(await whatWasRunning(copies, states, home), `kept ${folder}`);
  for (const copy of copies) await end(copy);
  if (!problems.length || refused) rmSync(folder, { recursive: true, force: true });
  return { number, winner, problems, refused };
}

export async function doubleLaunch({ runs = 100, atOnce = 2, report = () => {} } = {}) {
  const started = Date.now();
  const { xvfb, display } = await startDisplay();
  const { daemon, address } = await startBus();
  const base = { PATH: process.env.PATH, LANG: "C.UTF-8", NO_AT_BRIDGE: "1", DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address };
  const results = [];
  const refused = [];
  try {
    let next = 0;
    const worker = async () => {
      while (next < runs) {
        const number = next++;
        let result = await oneRun(number, base);
        // At most three times in all: a display that keeps refusing fails the run.
        while (result.refused && refused.length < 3) {
          refused.push(result);
          report({ ...result, problems: [], refusedAgain: true });
          result = await oneRun(number, base);
        }
        results.push(result);
        report(result);
      }
    };
    await Promise.all(Array.from({ length: atOnce }, worker));
  } finally {
    await end(daemon);
    await end(xvfb);
  }
  const failed = results.filter((r) => r.problems.length);
  return {
    runs: results.length,
    failed,
    refused,
    firstWon: results.filter((r) => r.winner === 0).length,
    secondWon: results.filter((r) => r.winner === 1).length,
    seconds: (Date.now() - started) / 1000,
  };
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split("/").pop())) {
  const runs = Number(process.argv[2] ?? 100);
  const atOnce = Number(process.argv[3] ?? 2);
  const outcome = await doubleLaunch({
    runs,
    atOnce,
    report: (r) =>
      console.log(
        `run ${r.number}: ${r.refusedAgain ? "the display refused a copy; done again" : r.problems.length ? "FAILED " + r.problems.join("; ") : `copy ${r.winner + 1} ran`}`,
      ),
  });
  console.log(
    `double launch: ${outcome.runs} runs, ${outcome.failed.length} failed, the first copy ran ${outcome.firstWon} times and the second ${outcome.secondWon}, ${outcome.refused.length} done again after the display refused a copy, in ${outcome.seconds.toFixed(0)} s`,
  );
  process.exit(outcome.failed.length ? 1 : 0);
}
