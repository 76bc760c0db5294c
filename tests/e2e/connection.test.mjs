// The connection page against the project's servers on loopback: the rig (tests/rig/rig.sh) puts
// STUN servers, reflectors and names into a private network and mount namespace, and the program runs
// unchanged inside it. Run from outside, this file starts the rig and runs itself in it.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { choose, descendants, ended, launch, product, until, shown } from "./harness.mjs";
import { openConnectionPage, timedCheck } from "../rig/connection-page.mjs";

const here = import.meta.dirname ?? new URL(".", import.meta.url).pathname;
const rig = resolve(here, "../rig/rig.sh");
const swarm = resolve(here, "../rig/swarm.py");
const rigDir = process.env.TOLVANE_RIG_DIR;

function run(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ["pipe", "pipe", "pipe"], ...options });
  child.output = "";
  child.stdout.on("data", (chunk) => (child.output += chunk));
  child.stderr.on("data", (chunk) => (child.output += chunk));
  child.exited = new Promise((done) => child.once("exit", (code, signal) => done({ code, signal })));
  return child;
}

if (!rigDir) {
  describe("the connection page in the rig", () => {
    const skip = process.getuid?.() !== 0 ? "the rig needs root for its namespace" : false;
    it("passes every test inside the rig", { timeout: 900_000, skip }, async (t) => {
      // Without the runner's own context variable, or the inner run would take itself for a nested
      // call and run nothing.
      const { NODE_TEST_CONTEXT: _, ...env } = process.env;
      const self = import.meta.filename ?? new URL(import.meta.url).pathname;
      const child = run("bash", [rig, process.execPath, "--test", "--test-concurrency=1", "--test-reporter=spec", self], { env });
      child.stdin.end();
      const { code } = await child.exited;
      t.diagnostic(child.output);
      assert.equal(code, 0, child.output);
      assert.match(child.output, /\nℹ pass [1-9]\d*\n/, "the inner run passed no test");
      assert.match(child.output, /\nℹ fail 0\n/);
    });
  });
} else {
  const limit = { timeout: 120_000 };

  async function page(app) {
    const { driver } = app;
    // Clicks need the window the page shows once it has placed it.
    await shown(driver);
    await openConnectionPage(driver);
    return {
      click: (selector) => driver.findElement(By.css(selector)).click(),
      rows: () => driver.executeScript(`return [...document.querySelectorAll(".connection dd[data-key]")].map((d) => [d.dataset.key, d.textContent]);`),
      row: (key) => driver.executeScript(`return document.querySelector('.connection dd[data-key="' + arguments[0] + '"]')?.textContent ?? null;`, key),
      log: () => driver.executeScript(`return document.querySelector("#log").value;`),
      disabled: (selector) => driver.executeScript(`return document.querySelector(arguments[0]).disabled;`, selector),
    };
  }

  function test(name, body) {
    it(name, limit, async () => {
      const app = await launch();
      try {
        await body(app, await page(app));
      } finally {
        await app.stop();
      }
    });
  }

  const hosts = () => join(rigDir, "hosts");
  const third = product.servers.stun[1].host.replace("{domain}", product.domain);

  describe("the connection check in the rig", () => {
    test("fills every row in under 4.5 s, and the report reaches the log box and the stick file", async (app, view) => {
      assert.ok((await view.rows()).every(([, value]) => value === "" || value === "none" || value === "stopped"));
      const elapsed = await timedCheck(app.driver, 5);
      assert.ok(elapsed < 4500, `the check took ${elapsed} ms`);
      const rows = Object.fromEntries((await view.rows()).slice(0, 13));
      for (const [key, value] of Object.entries(rows)) assert.notEqual(value, "", `${key} is empty`);
      assert.equal(rows["Local IPv4 address"], "100.64.0.2 on rig1, shared address space");
      assert.equal(rows["Public IPv4 address"], "127.0.0.1, this machine's own, loopback");
      assert.match(rows["Public IPv4 over UDP"], /^127\.0\.0\.1:\d+$/);
      assert.equal(rows["IPv4 mapping"], "endpoint-independent, port kept");
      assert.equal(rows["IPv4 gateway"], "100.64.0.1 on rig1");
      assert.equal(rows["Local IPv6 address"], "2001:db8:64::2 on rig1, documentation, nodad");
      assert.equal(rows["Public IPv6 address"], "::1, this machine's own, loopback");
      assert.match(rows["Public IPv6 over UDP"], /^\[::1\]:\d+$/);
      assert.equal(rows["IPv6 gateway"], "2001:db8:64::1 on rig1");
      assert.match(rows["Interfaces"], /^3, 3 with addresses$/);
      assert.equal(rows["DNS64"], "none");
      assert.equal(rows["Shared address space"], "100.64.0.2 on rig1, so carrier-grade NAT is likely");

      const log = await view.log();
      assert.match(log, new RegExp(`^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ, ${product.name} ${product.version} on Linux\\n`));
      assert.match(log, /\nresolve ipv4only\.arpa +\d+ ms {2}192\.0\.0\.170, 192\.0\.0\.171; IPv4 only, so no DNS64 here\n/);
      assert.match(log, /\n {2}answer from 127\.0\.0\.2:3478, binding success: 0101/);
      assert.match(log, /\n {4}0x0020 XOR-MAPPED-ADDRESS {2}/);
      assert.match(log, /\nrig1: up, running, broadcast, multicast; the default route for IPv4 and IPv6; gateway 100\.64\.0\.1 and 2001:db8:64::1\n/);

      const stick = join(app.home, "tolvane-logs", "stick.txt");
      const text = await until(() => {
        try {
          const found = readFileSync(stick, "utf8");
          return found.includes(log) ? found : null;
        } catch {
          return null;
        }
      }, "the report in stick.txt", 3000);
      // The host's header line, then the page text: the rows first.
      assert.match(text, /^\S+Z \d+ page\nLocal IPv4 address: 100\.64\.0\.2 on rig1, shared address space\n/);

      // Leaving the route and coming back keeps the rows and the log box.
      await app.driver.executeScript(`location.hash = "#/";`);
      await until(() => app.driver.executeScript(`return !document.querySelector("#check");`), "another route");
      await app.driver.executeScript(`location.hash = "#/connection";`);
      await until(() => view.row("DNS64"), "the connection page again");
      assert.equal(await view.row("IPv4 gateway"), "100.64.0.1 on rig1");
      assert.equal(await view.log(), log);
      // Shown again, the log box is at its end.
      await until(() => app.driver.executeScript(`const box = document.querySelector("#log"); return box.scrollHeight - box.scrollTop - box.clientHeight < 2;`), "the log box at its end");
    });

    test("the log box follows new text only when it was within 40 pixels of its end", async (app) => {
      const distance = `const box = document.querySelector("#log"); return box.scrollHeight - box.scrollTop - box.clientHeight;`;
      await timedCheck(app.driver, 5);
      await app.driver.executeScript(`document.querySelector("#log").scrollTop = 0;`);
      await timedCheck(app.driver, 5);
      assert.equal(await app.driver.executeScript(`return document.querySelector("#log").scrollTop;`), 0);
      await app.driver.executeScript(`const box = document.querySelector("#log"); box.scrollTop = box.scrollHeight - box.clientHeight - 30;`);
      await timedCheck(app.driver, 5);
      assert.ok((await app.driver.executeScript(distance)) < 2, "not at the end after a check");
    });

    test("reads a NAT64 prefix from an ipv4only.arpa answer made up by DNS64", async (app, view) => {
      const plain = readFileSync(hosts(), "utf8");
      writeFileSync(hosts(), plain + "64:ff9b::c000:aa ipv4only.arpa\n");
      try {
        await timedCheck(app.driver, 5);
        assert.equal(await view.row("DNS64"), "yes, NAT64 prefix 64:ff9b::/96");
        const line = (await view.log()).split("\n").find((text) => text.startsWith("resolve ipv4only.arpa"));
        assert.match(line, /^resolve ipv4only\.arpa +\d+ ms {2}(\S+, ){2}\S+; IPv6 made up by DNS64$/);
        for (const address of ["192.0.0.170", "192.0.0.171", "64:ff9b::c000:aa"]) assert.ok(line.includes(address), line);
      } finally {
        writeFileSync(hosts(), plain);
      }
    });

    // Last of the checks: it stops the third party's server for the rest of the run.
    test("with the third party's STUN server stopped, still ends in under 4.5 s and says no answer", async (app, view) => {
      process.kill(Number(readFileSync(join(rigDir, "stun-third.pid"), "utf8")), "SIGTERM");
      await sleep(300);
      const elapsed = await timedCheck(app.driver, 5);
      assert.ok(elapsed < 4500, `the check took ${elapsed} ms`);
      assert.equal(await view.row("IPv4 mapping"), "unknown");
      assert.match(await view.row("Public IPv4 over UDP"), /^127\.0\.0\.1:\d+$/);
      const log = await view.log();
      assert.match(log, new RegExp(`\\nSTUN ${third.replaceAll(".", "\\.")}:3478 from port \\d+ +\\d{4} ms {2}no answer in 4 seconds\\n`));
    });
  });

  // A loopback swarm: opentracker on 127.0.0.1:6969 allowing one torrent, a seeder on 127.0.0.2 that
  // announced to it, and on command a connection from the seeder's address and one from 127.0.0.5.
  async function startSwarm() {
    const folder = mkdtempSync(join(tmpdir(), "tolvane-swarm-"));
    // opentracker leaves root for an unprivileged user, who must still read its list.
    chmodSync(folder, 0o755);
    const made = run("/usr/bin/python3", [swarm, "make", folder, "http://127.0.0.1:6969/announce"]);
    made.stdin.end();
    assert.equal((await made.exited).code, 0, made.output);
    const hash = made.output.trim();
    writeFileSync(join(folder, "allowed"), hash + "\n");
    // opentracker changes root into its folder, where the list is /allowed.
    const tracker = run("opentracker", ["-i", "127.0.0.1", "-p", "6969", "-P", "6969", "-d", folder, "-w", "/allowed"]);
    await sleep(300);
    const seeder = run("/usr/bin/python3", [swarm, "seed", folder]);
    const stop = async () => {
      seeder.stdin.end();
      for (const child of [seeder, tracker]) if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await Promise.all([seeder.exited, tracker.exited]);
      rmSync(folder, { recursive: true, force: true });
    };
    try {
      await until(() => seeder.output.includes("ready"), "the seeder to announce: " + seeder.output + tracker.output, 30_000);
    } catch (error) {
      await stop();
      throw error;
    }
    const ask = async (command, port) => {
      seeder.stdin.write(`${command} ${port}\n`);
      await until(() => seeder.output.includes(`done ${command}`), `${command}: ${seeder.output}`, 10_000);
    };
    return { torrent: join(folder, "swarm.torrent"), hash, ask, stop };
  }

  describe("the test session in the rig", () => {
    test("joins a loopback swarm and tells solicited from unsolicited incoming connections", async (app, view) => {
      const swarmed = await startSwarm();
      try {
        await view.click("#open");
        await choose(app, swarmed.torrent);
        await until(async () => (await view.row("Info-hash")) === swarmed.hash, "the torrent to be read");
        assert.equal(await view.row("Torrent file"), swarmed.torrent);
        assert.match(await view.log(), /read .*swarm\.torrent: swarm\.bin, 1 file, 1024 KB/);

        await view.click("#start");
        const port = Number((await until(async () => (await view.row("Session"))?.match(/^running on port (\d+)$/), "the session to run"))[1]);
        assert.ok(port >= 49152 && port <= 65535);
        assert.equal(await view.disabled("#start"), true);
        await until(async () => (await view.log()).includes("joined the swarm of swarm.bin in upload mode"), "the torrent to be added");
        await until(async () => /listen_succeeded .*; a socket is open/.test(await view.log()), "a socket to open");
        await until(async () => /peer_connect .*; connected to a peer/.test(await view.log()), "the session to connect to the seeder", 30_000);
        assert.match(await view.row("Listening"), /TCP on 127\.0\.0\.1/);

        await swarmed.ask("solicited", port);
        await until(async () => (await view.log()).includes("; a connection in; the session had sent to this address first"), "the solicited connection");
        await swarmed.ask("unsolicited", port);
        await until(async () => (await view.log()).includes("; a connection in; unsolicited, no earlier alert shows the session sending to this address"), "the unsolicited connection");
        // The seeder may also connect in by itself, as a solicited peer; only the one stranger counts
        // as unsolicited.
        const incoming = (await view.row("Incoming connections")).match(
          /^(\d+) by alert, (\d+) over IPv4 with 1 unsolicited and 0 over IPv6 with 0 unsolicited; (yes|none) by libtorrent's counter, which also counts the ones it turned away$/,
        );
        assert.ok(incoming, await view.row("Incoming connections"));
        assert.ok(Number(incoming[1]) >= 2 && incoming[1] === incoming[2], incoming[0]);
        assert.match(await view.row("Alerts"), /\d+ listen_succeeded/);
        assert.match(await view.row("Alerts"), new RegExp(`${incoming[1]} incoming_connection`));

        await view.click("#stop");
        await until(async () => /session stopped; alerts by kind, /.test(await view.log()), "the session to stop");
        assert.equal(await view.row("Session"), `stopped, last on port ${port}`);
        // The seeder may connect once more before the session stops; the count never goes back.
        assert.match(await view.row("Incoming connections"), /^([2-9]|\d\d+) by alert/);
      } finally {
        await swarmed.stop();
      }
    });

    test("an engine that ends mid-session shows as failed sends; the check and Copy still work, and quitting leaves nothing running", async (app, view) => {
      await view.click("#start");
      await until(async () => /^running on port \d+$/.test(await view.row("Session")), "the session to run");
      const { value: status } = await app.driver.invoke("engine_status");
      assert.ok(status.running && status.pid > 0);
      process.kill(status.pid, "SIGKILL");
      await until(async () => (await view.log()).includes("\nengine: the engine is not running"), "a failed send in the log box", 5000);
      const rows = JSON.stringify(await view.rows());
      const elapsed = await timedCheck(app.driver, 5);
      assert.ok(elapsed < 4500, `the check took ${elapsed} ms`);
      assert.equal(await view.row("IPv4 gateway"), "100.64.0.1 on rig1");
      // The session's eight rows, after the check's thirteen, are the check's to leave alone.
      const session = (list) => list.slice(13, 21);
      assert.equal(JSON.stringify(session(await view.rows())), JSON.stringify(session(JSON.parse(rows))));
      await view.click("#copy");
      await until(async () => (await app.driver.executeScript(`return document.querySelector("#copy").textContent;`)) === "Copied", "Copied on the button", 3000);
      await until(async () => (await app.driver.executeScript(`return document.querySelector("#copy").textContent;`)) === "Copy", "Copy again", 3000);

      // Quitting now ends the program and everything it started: its web processes and any engine.
      const { value: pid } = await app.driver.invoke("process_id");
      const family = descendants(pid);
      assert.ok(family.length > 0, "the program has no processes of its own to look at");
      await app.driver.invoke("lifecycle_exit").catch(() => {});
      await until(() => [pid, ...family].every(ended), "the program and every process it started to end", 10_000);
    });
  });
}
