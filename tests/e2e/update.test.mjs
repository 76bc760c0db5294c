// Update checks against the project's web site on loopback: the rig (tests/rig/rig.sh) serves the
// site over HTTPS with a throwaway CA in a private network and mount namespace, and puts this build
// at /opt/tolvane, where an installed copy lives. Run from outside, this file starts the rig and runs
// itself in it.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { copyBuild, launch, newFolder, product, runLog, until, testWithApp, withSettings } from "./harness.mjs";

const here = import.meta.dirname ?? new URL(".", import.meta.url).pathname;
const rig = resolve(here, "../rig/rig.sh");
const rigDir = process.env.TOLVANE_RIG_DIR;

if (!rigDir) {
  describe("update checks in the rig", () => {
    const skip = process.getuid?.() !== 0 ? "the rig needs root for its namespace" : false;
    it("passes every test inside the rig", { timeout: 600_000, skip }, async (t) => {
      // Without the runner's own context variable, or the inner run would take itself for a nested
      // call and run nothing.
      const { NODE_TEST_CONTEXT: _, ...env } = process.env;
      const self = import.meta.filename ?? new URL(import.meta.url).pathname;
      const child = spawn("bash", [rig, "--installed", process.execPath, "--test", "--test-concurrency=1", "--test-reporter=spec", self], {
        env,
        stdio: ["ignore", "pipe", "pipe"],
      });
      let output = "";
      child.stdout.on("data", (chunk) => (output += chunk));
      child.stderr.on("data", (chunk) => (output += chunk));
      const code = await new Promise((done) => child.once("exit", done));
      t.diagnostic(output);
      assert.equal(code, 0, output);
      assert.match(output, /\nℹ pass [1-9]\d*\n/, "the inner run passed no test");
      assert.match(output, /\nℹ fail 0\n/);
    });
  });
} else {
  const limit = { timeout: 100_000 };
  const installed = "/opt/tolvane/tolvane";
  const sidecarFile = join(rigDir, "site", "tolvane_amd64.deb.json");
  const requests = () => (existsSync(join(rigDir, "site-access.log")) ? readFileSync(join(rigDir, "site-access.log"), "utf8") : "");
  const published = Date.UTC(2026, 9, 20, 9);
  const sidecar = (version) => JSON.stringify({ version, tick: published, size: 30_000_000, sha256: "ab".repeat(32) });
  const withLog = "[log]\nrecord = true\n";

  async function settingsPage(driver) {
    await driver.executeScript(`location.hash = "#/settings";`);
    await until(() => driver.executeScript(`return document.querySelector("h1")?.textContent === "Settings";`), "the Settings page");
  }

  const updateGroup = (driver) =>
    driver.executeScript(`const group = document.querySelector("fieldset.update");
      return group && { button: group.querySelector("button").textContent.trim(), disabled: group.querySelector("button").disabled,
        automatic: group.querySelector("input[type=checkbox]").checked, status: group.querySelector(".status")?.textContent ?? "" };`);

  const test = (name, options, body) => testWithApp(name, body, options, limit);

  const installedSettings = withSettings(withLog);

  describe("update checks", () => {
    test("an installed copy checks at start and shows where to get a newer version", { binary: installed, prepare: installedSettings }, async ({ driver, home }) => {
      writeFileSync(sidecarFile, sidecar("9.0.0"));
      const log = await runLog(home);
      await until(() => log().includes("update: 9.0.0 from"), "the check's log line");
      assert.match(log(), / page  tolvane \S+ on Linux, installed, at \/opt\/tolvane, /);
      assert.match(log(), / page  update: this copy checks but can't replace itself, no update in place on Linux\n/);
      assert.match(log(), / page  update: 9\.0\.0 from 2026-Oct-20 is the newest, next check \d{4}[a-z]{3}\d+(\.\d+)*\n/);
      assert.match(requests(), /"GET \/tolvane_amd64\.deb\.json HTTP\/1\.1" 200 /);

      await settingsPage(driver);
      const group = await until(() => updateGroup(driver), "the update group");
      assert.deepEqual(group, { button: "Check for Update", disabled: false, automatic: true, status: "Get the new version at tolvane.example" });
      const link = await driver.executeScript(`return document.querySelector("fieldset.update a").getAttribute("href");`);
      assert.equal(link, `https://${product.domain}/`);
    });

    test("with no newer version out, a check by hand says what it found and leaves the button down", { binary: installed, prepare: installedSettings }, async ({ driver, home }) => {
      writeFileSync(sidecarFile, sidecar("0.1.0"));
      const log = await runLog(home);
      await until(() => log().includes("update: 0.1.0 from"), "the first check");
      await settingsPage(driver);
      assert.deepEqual(await until(() => updateGroup(driver), "the update group"), {
        button: "Check for Update",
        disabled: false,
        automatic: true,
        status: "tolvane 0.1.0 released 2026-Oct-20",
      });
      // A sidecar that breaks a rule: the check fails, forgets what it found, and the button stays down.
      writeFileSync(sidecarFile, JSON.stringify({ version: "0.2.0", tick: published, size: 0, sha256: "ab".repeat(32) }));
      await driver.executeScript(`document.querySelector("fieldset.update button").click();`);
      await until(() => log().includes("update: could not check, the sidecar has no size, or one past updateLimit"), "the failed check");
      const after = await until(async () => {
        const group = await updateGroup(driver);
        return group.status.startsWith("Last checked") && group;
      }, "the failed check's status");
      assert.deepEqual(after, { button: "Check for Update", disabled: true, automatic: true, status: "Last checked just now" });
    });

    it("a portable copy never checks and shows no update group", limit, async () => {
      const folder = newFolder();
      const copy = join(folder, "portable-copy");
      copyBuild(copy);
      mkdirSync(join(copy, "portable"));
      writeFileSync(join(copy, "portable", `${product.name}.toml`), withLog);
      writeFileSync(sidecarFile, sidecar("9.0.0"));
      const before = requests();
      const app = await launch({ binary: join(copy, "tolvane") });
      try {
        const log = await runLog(app.home);
        await until(() => log().includes(" portable, at "), "the startup line");
        await settingsPage(app.driver);
        await sleep(2000);
        assert.equal(await updateGroup(app.driver), null);
        assert.doesNotMatch(log(), /update: /);
        assert.equal(requests(), before);
      } finally {
        await app.stop();
        rmSync(folder, { recursive: true, force: true });
      }
    });
  });
}
