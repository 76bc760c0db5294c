// Replacing in place with the real program: a copy started with --replace waits for the running copy
// to quit, swaps the two program folders and starts the newer one with --update; a --replace without
// a folder is an ordinary start that never arrives as a file.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { copyBuild, launch, newFolder, program, recording, startedLog, until } from "./harness.mjs";

const limit = { timeout: 90_000 };

// A program folder made from this build, with a note of which version it stands for.
function programFolder(folder, version) {
  copyBuild(folder);
  writeFileSync(join(folder, "version.txt"), version);
}

// The processes whose executable is `path`.
function runningFrom(path) {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === path;
      } catch {
        return false;
      }
    })
    .map(Number);
}

describe("replace in place", () => {
  it("a replace run waits for the running copy, swaps the folders and starts the newer one with --update", limit, async () => {
    const folder = newFolder();
    const installed = join(folder, "opt", "tolvane");
    const fresh = join(folder, "fresh", "tolvane");
    const replaceLogs = join(folder, "replace-logs");
    programFolder(installed, "old");
    programFolder(fresh, "new");
    const app = await launch({ folder, prepare: recording.prepare });
    let started = [];
    try {
      const first = await startedLog(app.home);
      const run = spawn(join(fresh, "tolvane"), ["--replace", installed, "--log", replaceLogs], { env: app.env, stdio: "ignore" });
      const ended = new Promise((done) => run.once("exit", (code) => done(code)));
      await until(() => existsSync(replaceLogs) && readdirSync(replaceLogs).length > 0, "the replace run's log");
      await sleep(300);
      const quitAt = Date.now();
      await app.driver.invoke("lifecycle_exit").catch(() => {});
      assert.equal(await ended, 0);

      const lines = readFileSync(join(replaceLogs, readdirSync(replaceLogs)[0]), "utf8").match(/replace: .*/g);
      assert.equal(lines.length, 4, lines.join("\n"));
      assert.equal(lines[0], `replace: ${installed} with this copy at ${fresh}`);
      assert.match(lines[1], /^replace: took the lock after \d+ ms$/);
      assert.equal(lines[2], `replace: swapped, so the newer version is at ${installed}`);
      assert.equal(lines[3], "replace: opened it, and leaving");
      assert.equal(readFileSync(join(installed, "version.txt"), "utf8"), "new");
      assert.equal(readFileSync(join(fresh, "version.txt"), "utf8"), "old");
      assert.ok(statSync(installed).mtimeMs >= quitAt - 1000);

      // The newer copy runs from the old place, having waited for the replace run's lock.
      const second = await startedLog(app.home, first.split("/").at(-1));
      started = runningFrom(join(installed, "tolvane"));
      assert.equal(started.length, 1);
      const text = readFileSync(second, "utf8");
      assert.match(text, / host  took the lock, /);
      assert.match(text, / page  tolvane \S+ on Linux, not installed, at .*\/opt\/tolvane, /);
      assert.doesNotMatch(text, /arrived by/);
    } finally {
      for (const pid of started) process.kill(pid, "SIGTERM");
      await app.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("a --replace without a folder is an ordinary start that hands over nothing", limit, async () => {
    const app = await launch({ prepare: recording.prepare });
    try {
      const log = await startedLog(app.home);
      const second = await app.shell(`'${program}' --replace; echo "status $?"`);
      assert.equal(second.out, "status 0");
      await sleep(1000);
      const text = readFileSync(log, "utf8");
      assert.doesNotMatch(text, /arrived by/);
      assert.doesNotMatch(text, /replace: /);
    } finally {
      await app.stop();
    }
  });
});
