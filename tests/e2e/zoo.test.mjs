// The connection page in real networks: for each network of the zoo (tests/rig/zoo.sh), the program
// runs unchanged on the zoo's machine behind real NATs, checks, and its rows must be what the page's
// rules say for that network, the deeper rows after them too (filtering, hairpinning, the router's own
// view by miniupnpd, the verdict); where coturn's RFC 5780 client can classify the same NAT's mapping,
// filtering and hairpinning, the two must agree. Behind two NATs the check is saved through the save panel and the
// file read back. And a package published with services/publish.sh is what an installed copy behind
// two NATs finds. Run from outside, this file starts one zoo per case and runs itself in each.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { launch, newFolder, product, runLog, shown, until, withSettings } from "./harness.mjs";
import { openConnectionPage } from "../rig/connection-page.mjs";

const here = import.meta.dirname ?? new URL(".", import.meta.url).pathname;
const zoo = resolve(here, "../rig/zoo.sh");
const publish = resolve(here, "../../services/publish.sh");
const network = process.env.TOLVANE_ZOO_NETWORK;
// Which test the run inside a zoo is for: a network's rows, or "publish".
const inside = process.env.TOLVANE_ZOO_TEST;

// What a family's rows read where the machine has no route of that family.
const without = (n) => ({
  [`Local IPv${n} address`]: "none",
  [`Public IPv${n} address`]: "none",
  [`Public IPv${n} over UDP`]: "none",
  [`IPv${n} mapping`]: "unknown",
  [`IPv${n} gateway`]: "none",
});
// IPv4 through the home router: 192.168.1.10 inside, 198.18.1.2 outside. {port4} and {port6} stand
// for the local port of that family's STUN probe.
const homeIPv4 = {
  "Local IPv4 address": "192.168.1.10 on eth0, private",
  "Public IPv4 address": "198.18.1.2",
  "Public IPv4 over UDP": "198.18.1.2:{port4}",
  "IPv4 mapping": "endpoint-independent, port kept",
  "IPv4 gateway": "192.168.1.1 on eth0",
};
const globalIPv6 = {
  "Local IPv6 address": "3fff:0:0:200::10 on eth0, global",
  "Public IPv6 address": "3fff:0:0:200::10, this machine's own, global",
  "Public IPv6 over UDP": "[3fff:0:0:200::10]:{port6}",
  "IPv6 mapping": "endpoint-independent, port kept",
  "IPv6 gateway": "fe80::1 on eth0",
};
const plain = { Interfaces: "2, 2 with addresses", DNS64: "none", "Shared address space": "none" };

// The deeper rows. Linux's NAT lets in only what answers a flow it keeps, so it filters by address and
// port, and it does not turn back what the machine sends to its own outside address.
const filtering = {
  independent: "endpoint-independent, so anyone may send to your mapping",
  address: "address-dependent, so only addresses you sent to may answer",
  "address and port": "address-and-port-dependent, so only the address and port you sent to may answer",
};
const natted = (n) => ({ [`IPv${n} filtering`]: filtering["address and port"], [`IPv${n} hairpinning`]: "no, peers on your network cannot reach you at your public address" });
const unrouted = (n) => ({ [`IPv${n} filtering`]: `none, there is no IPv${n} route`, [`IPv${n} hairpinning`]: `none, there is no IPv${n} route` });
const ownIPv6 = { "IPv6 filtering": filtering.independent, "IPv6 hairpinning": "not needed, the public address is this machine's own" };
const filteredIPv4 = "Only peers you contacted first can reach you over IPv4, because the NAT filters by address and port; there is no IPv6 route";
// miniupnpd on the home router, which learns the public address by STUN.
const upnpRouter = { Router: "external address 198.18.1.2 by UPnP and NAT-PMP", "Double NAT": "no, the router's external address is the public one" };
const noRouter = { "Double NAT": "unknown, the router names no external address" };

// Each network, the rows its check must show, and how coturn's client classifies the mapping of
// each family ("independent", "dependent", or null where it gets no answer).
const cases = [
  {
    network: "home",
    rows: { ...homeIPv4, ...without(6), ...plain, "Can peers reach me?": filteredIPv4, ...natted(4), ...unrouted(6), ...upnpRouter },
    rfc5780: { 4: "independent", 6: null },
    filtering: { 4: "address and port", 6: null },
  },
  // A router with nftables rules of a kind some home routers have: anyone may send to a port the
  // machine sent from, and what the machine sends to the outside address comes back.
  {
    network: "cone",
    rows: {
      ...homeIPv4, ...without(6), ...plain, "Can peers reach me?": "Peers can reach you over IPv4; there is no IPv6 route",
      "IPv4 filtering": filtering.independent, "IPv4 hairpinning": "yes, peers on your network can reach you at your public address",
      ...unrouted(6), ...upnpRouter,
    },
    rfc5780: { 4: "independent", 6: null },
    filtering: { 4: "independent", 6: null },
  },
  // And one that lets in only the addresses the machine sent to, from any of their ports.
  {
    network: "restricted",
    rows: {
      ...homeIPv4, ...without(6), ...plain,
      "Can peers reach me?": "Only peers you contacted first can reach you over IPv4, because the NAT filters by address; there is no IPv6 route",
      "IPv4 filtering": filtering.address, "IPv4 hairpinning": "no, peers on your network cannot reach you at your public address",
      ...unrouted(6), ...upnpRouter,
    },
    rfc5780: { 4: "independent", 6: null },
    filtering: { 4: "address", 6: null },
  },
  {
    network: "random",
    rows: {
      ...homeIPv4, "Public IPv4 over UDP": /^198\.18\.1\.2:\d+$/, "IPv4 mapping": "endpoint-dependent", ...without(6), ...plain,
      "Can peers reach me?": filteredIPv4, ...natted(4), ...unrouted(6), ...upnpRouter,
    },
    rfc5780: { 4: "dependent", 6: null },
    filtering: { 4: "address and port", 6: null },
  },
  {
    network: "carrier",
    rows: {
      ...homeIPv4,
      "Local IPv4 address": "100.64.0.10 on eth0, shared address space",
      "IPv4 gateway": "100.64.0.1 on eth0",
      ...without(6),
      ...plain,
      "Shared address space": "100.64.0.10 on eth0, so carrier-grade NAT is likely",
      "Can peers reach me?": filteredIPv4, ...natted(4), ...unrouted(6),
      // A carrier's NAT speaks for nobody: nothing answers UPnP's search, and its NAT-PMP port is closed.
      Router: "UPnP: no answer; NAT-PMP: refused", ...noRouter,
    },
    rfc5780: { 4: "independent", 6: null },
    filtering: { 4: "address and port", 6: null },
  },
  // The carrier's NAT is out of the machine's sight: the page's own rows read as at home. The home
  // router's miniupnpd, whose outside address is the carrier's shared one, answers that it has none.
  {
    network: "double",
    rows: {
      ...homeIPv4, ...without(6), ...plain, "Can peers reach me?": filteredIPv4, ...natted(4), ...unrouted(6),
      Router: "UPnP: names no external address; NAT-PMP: result code 3 (network failure)",
      "Double NAT": "likely, the router answers but names no external address, as routers do whose own is not public",
    },
    rfc5780: { 4: "independent", 6: null },
    filtering: { 4: "address and port", 6: null },
    save: true,
  },
  {
    network: "udp-blocked",
    rows: {
      ...homeIPv4, "Public IPv4 over UDP": "no answer", "IPv4 mapping": "unknown", ...without(6), ...plain,
      "Can peers reach me?": "Whether peers can reach you over IPv4 is unknown, the server did not answer; there is no IPv6 route",
      "IPv4 filtering": "unknown, the server did not answer", "IPv4 hairpinning": "unknown, the server did not answer", ...unrouted(6),
      ...upnpRouter,
    },
    rfc5780: { 4: null, 6: null },
    filtering: { 4: null, 6: null },
  },
  {
    network: "ipv6",
    rows: {
      ...homeIPv4, ...globalIPv6, ...plain,
      "Can peers reach me?": "Peers can reach you over IPv6; over IPv4 only peers you contacted first can, because the NAT filters by address and port",
      ...natted(4), ...ownIPv6, ...upnpRouter,
    },
    rfc5780: { 4: "independent", 6: "independent" },
    filtering: { 4: "address and port", 6: "independent" },
  },
  {
    network: "nat66",
    rows: {
      ...homeIPv4,
      "Local IPv6 address": "fd00:0:0:1::10 on eth0, unique local",
      "Public IPv6 address": "3fff:0:0:100::2",
      "Public IPv6 over UDP": "[3fff:0:0:100::2]:{port6}",
      "IPv6 mapping": "endpoint-independent, port kept",
      "IPv6 gateway": "fe80::1 on eth0",
      ...plain,
      "Can peers reach me?": "Only peers you contacted first can reach you over IPv4 and IPv6, because the NAT filters by address and port",
      ...natted(4), ...natted(6), ...upnpRouter,
    },
    rfc5780: { 4: "independent", 6: "independent" },
    filtering: { 4: "address and port", 6: "address and port" },
  },
  // IPv6 only: the ip4 reflector is reached through NAT64 and sees the NAT64's address; STUN over
  // IPv4 has no route, nor has a search for a router on IPv4.
  {
    network: "nat64",
    rows: {
      ...without(4),
      "Public IPv4 address": "198.18.1.2",
      ...globalIPv6,
      ...plain,
      DNS64: "yes, NAT64 prefix 3fff:64::/48",
      "Can peers reach me?": "Peers can reach you over IPv6; there is no IPv4 route",
      ...unrouted(4), ...ownIPv6,
      Router: "UPnP: the UPnP search could not be sent; NAT-PMP: no IPv4 gateway to ask", ...noRouter,
    },
    rfc5780: { 4: null, 6: "independent" },
    filtering: { 4: null, 6: "independent" },
  },
];

// coturn's RFC 5780 client against the project's STUN server, over one family: its output.
function natdiscovery(option, family) {
  const server = family === 4 ? "198.18.0.10" : "3fff:0:0:1::10";
  const run = spawnSync("turnutils_natdiscovery", [option, server], { encoding: "utf8", timeout: 20_000 });
  return `${run.stdout}${run.stderr}`;
}

function classify(family) {
  const found = natdiscovery("-m", family).match(/NAT with (.*) Mapping!/);
  if (!found) return null;
  return found[1] === "Endpoint Independent" ? "independent" : "dependent";
}

// Its filtering, in the words the table uses.
function classifyFiltering(family) {
  const found = natdiscovery("-f", family).match(/NAT with (.*) Filtering!/);
  if (!found) return null;
  return { "Endpoint Independent": "independent", "Address Dependent": "address", "Address and Port Dependent": "address and port" }[found[1]] ?? found[1];
}

function filteringOf(row) {
  return Object.entries(filtering).find(([, text]) => text === row)?.[0] ?? null;
}

// Whether its request to its own mapping came back: it says so when one did, and only times out when not.
function classifyHairpin(family) {
  return /successful hairpinning/.test(natdiscovery("-H", family)) ? "yes" : "no";
}

// The page's hairpinning row in those words: without a NAT the request comes back too.
function hairpinOf(row) {
  if (row.startsWith("yes") || row.startsWith("not needed")) return "yes";
  return row.startsWith("no,") ? "no" : null;
}

function mappingOf(row) {
  if (row.startsWith("endpoint-independent")) return "independent";
  return row === "endpoint-dependent" ? "dependent" : null;
}

// Runs this file inside a zoo of the network with `args` for zoo.sh before it; `test` names the test.
async function inZoo(t, test, args) {
  // Without the runner's own context variable, or the inner run would take itself for a nested call
  // and run nothing.
  const { NODE_TEST_CONTEXT: _, ...env } = process.env;
  const self = import.meta.filename ?? new URL(import.meta.url).pathname;
  const child = spawn("bash", [zoo, ...args, process.execPath, "--test", "--test-reporter=spec", self], {
    env: { ...env, TOLVANE_ZOO_TEST: test },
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
}

if (!network) {
  const skip = process.getuid?.() !== 0 ? "the zoo needs root for its namespaces" : false;
  describe("the connection check in the zoo's networks", () => {
    for (const { network: name } of cases) it(name, { timeout: 240_000, skip }, (t) => inZoo(t, name, [name]));
  });
  describe("publishing a package", () => {
    it("reaches an installed copy behind two NATs", { timeout: 240_000, skip }, (t) => inZoo(t, "publish", ["--installed", "double"]));
  });
} else if (inside === "publish") {
  // A package as dpkg-deb builds any, of this version.
  function makePackage(folder, version) {
    const tree = join(folder, `tree-${version}`);
    mkdirSync(join(tree, "DEBIAN"), { recursive: true });
    writeFileSync(join(tree, "DEBIAN", "control"), `Package: ${product.name}\nVersion: ${version}\nArchitecture: amd64\nMaintainer: zoo <zoo@${product.domain}>\nDescription: a package to publish\n`);
    const deb = join(folder, `${product.name}_${version}_amd64.deb`);
    const built = spawnSync("dpkg-deb", ["--build", "-Zgzip", tree, deb], { encoding: "utf8" });
    assert.equal(built.status, 0, built.stderr);
    return deb;
  }
  const run = (deb) => spawnSync("bash", [publish, deb, "--root", join(process.env.TOLVANE_ZOO_DIR, "server")], { encoding: "utf8" });

  describe("publishing a package in the zoo", () => {
    it("puts the package and its sidecar on the site, refuses a version the program would refuse, and an installed copy finds it", { timeout: 150_000 }, async () => {
      const site = join(process.env.TOLVANE_ZOO_DIR, "server", "var", "www", product.name, "site");
      const sidecarPath = join(site, product.servers.update.sidecar.split("/").pop());
      const folder = newFolder();
      try {
        const refused = run(makePackage(folder, "9.0"));
        assert.equal(refused.status, 2);
        assert.match(refused.stderr, /^publish: version 9\.0 is not three whole numbers joined by dots\n$/);
        assert.equal(existsSync(sidecarPath), false, "a refused package left a sidecar");

        const deb = makePackage(folder, "9.0.0");
        const before = Date.now();
        const published = run(deb);
        assert.equal(published.status, 0, published.stderr);
        const sidecar = JSON.parse(readFileSync(sidecarPath, "utf8"));
        const bytes = readFileSync(deb);
        assert.deepEqual(Object.keys(sidecar), ["version", "tick", "size", "sha256"]);
        assert.equal(sidecar.version, "9.0.0");
        assert.ok(sidecar.tick >= before && sidecar.tick <= Date.now(), `tick ${sidecar.tick}`);
        assert.equal(sidecar.size, statSync(deb).size);
        assert.equal(sidecar.sha256, createHash("sha256").update(bytes).digest("hex"));
        assert.deepEqual(readFileSync(join(site, product.servers.update.download.split("/").pop())), bytes);

        const app = await launch({ binary: "/opt/tolvane/tolvane", prepare: withSettings("[log]\nrecord = true\n") });
        try {
          const log = await runLog(app.home);
          await until(() => /update: (9\.0\.0 from|could not check)/.test(log()), "the update check", 30_000);
          assert.match(log(), / page  update: 9\.0\.0 from \d{4}-[A-Z][a-z]{2}-\d\d is the newest, next check /);
        } finally {
          await app.stop();
        }
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });
  });
} else {
  const { rows: expected, rfc5780, filtering: theirFiltering, save } = cases.find((c) => c.network === network);

  // Answers the host's save panel as a person would: the whole name field replaced by a path, Return.
  async function answerSavePanel(app, path) {
    const steps = [
      [`xdotool search --sync --onlyvisible --name '^Save$' windowactivate --sync`, 300],
      [`xdotool key --clearmodifiers ctrl+a`, 200],
      [`xdotool type --delay 5 '${path}'`, 200],
      [`xdotool key Return`, 0],
    ];
    for (const [command, pause] of steps) {
      const { code } = await app.shell(command);
      assert.equal(code, 0, `the save panel: ${command}`);
      await sleep(pause);
    }
  }

  describe(`the connection check in the zoo's ${network} network`, () => {
    it("shows the rows the page's rules give for this network, and agrees with RFC 5780 on the mapping and filtering", { timeout: 150_000 }, async () => {
      const app = await launch();
      try {
        const { driver } = app;
        await shown(driver);
        await openConnectionPage(driver);
        await driver.executeScript(`document.querySelector("#check").click();`);
        const rows = await until(async () => {
          const [done, shown] = await driver.executeScript(`return [!document.querySelector("#check").disabled,
            [...document.querySelectorAll(".connection dd[data-key]")].map((d) => [d.dataset.key, d.textContent])];`);
          return done && shown.some(([key, value]) => key === "Interfaces" && value !== "") && Object.fromEntries(shown);
        }, "the check to end", 10_000);
        const log = await driver.executeScript(`return document.querySelector("#log").value;`);

        // Each family's STUN probe sends from one local port to both servers.
        const ports = [...log.matchAll(/^STUN \S+ from port (\d+) /gm)].map((m) => m[1]);
        assert.equal(ports.length, 4, log);
        const fill = (text) => text.replace("{port4}", ports[0]).replace("{port6}", ports[2]);
        for (const [key, want] of Object.entries(expected)) {
          if (want instanceof RegExp) assert.match(rows[key], want, `${key}\n${log}`);
          else assert.equal(rows[key], fill(want), `${key}\n${log}`);
        }

        for (const family of [4, 6]) {
          const theirs = classify(family);
          assert.equal(theirs, rfc5780[family], `turnutils_natdiscovery over IPv${family}`);
          assert.equal(mappingOf(rows[`IPv${family} mapping`]), theirs, `IPv${family}: the page says ${rows[`IPv${family} mapping`]}`);
          const theirsFiltering = classifyFiltering(family);
          assert.equal(theirsFiltering, theirFiltering[family], `turnutils_natdiscovery -f over IPv${family}`);
          if (theirsFiltering !== null) {
            assert.equal(filteringOf(rows[`IPv${family} filtering`]), theirsFiltering, `IPv${family}: the page says ${rows[`IPv${family} filtering`]}`);
            assert.equal(hairpinOf(rows[`IPv${family} hairpinning`]), classifyHairpin(family), `IPv${family}: the page says ${rows[`IPv${family} hairpinning`]}`);
          }
        }

        if (save) {
          const path = join(app.home, "check.json");
          await driver.executeScript(`document.querySelector("#save").click();`);
          await answerSavePanel(app, path);
          const saved = await until(() => driver.executeScript(`return document.querySelector("#saved")?.textContent;`), "the check to be saved");
          assert.equal(saved, `Saved as ${path}`);
          const file = JSON.parse(readFileSync(path, "utf8"));
          // The rows as shown but the session's eight, which follow the check's thirteen; every probe
          // with the host's answer as it came.
          const shownRows = Object.entries(rows);
          assert.deepEqual(Object.entries(file.rows), [...shownRows.slice(0, 13), ...shownRows.slice(21)]);
          assert.equal(file.results.filter((result) => result.kind === "stun").length, 4);
          assert.match(file.nat.find((result) => result.kind === "upnp").value.description, /InternetGatewayDevice/);
          // NAT-PMP's answer: version 0, opcode 128, result 3, the router's epoch, and no address.
          assert.match(file.nat.find((result) => result.kind === "natpmp").value.answer, /^00800003[0-9a-f]{8}00000000$/);
          assert.equal(file.machine.find((entry) => entry.name === "eth0").addresses[0].address, "192.168.1.10");
        }
      } finally {
        await app.stop();
      }
    });
  });
}
