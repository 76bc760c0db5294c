// The connection page in real networks: for each network of the zoo (tests/rig/zoo.sh), the program
// runs unchanged on the zoo's machine behind real NATs, checks, and its rows must be what the page's
// rules say for that network; where coturn's RFC 5780 client can classify the same NAT's mapping, the
// two must agree. And a package published with services/publish.sh is what an installed copy behind
// two NATs finds. Run from outside, this file starts one zoo per case and runs itself in each.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, it } from "node:test";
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

// Each network, the rows its check must show, and how coturn's client classifies the mapping of
// each family ("independent", "dependent", or null where it gets no answer).
const cases = [
  { network: "home", rows: { ...homeIPv4, ...without(6), ...plain }, rfc5780: { 4: "independent", 6: null } },
  {
    network: "random",
    rows: { ...homeIPv4, "Public IPv4 over UDP": /^198\.18\.1\.2:\d+$/, "IPv4 mapping": "endpoint-dependent", ...without(6), ...plain },
    rfc5780: { 4: "dependent", 6: null },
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
    },
    rfc5780: { 4: "independent", 6: null },
  },
  // The carrier's NAT is out of the machine's sight: the rows read as at home.
  { network: "double", rows: { ...homeIPv4, ...without(6), ...plain }, rfc5780: { 4: "independent", 6: null } },
  {
    network: "udp-blocked",
    rows: { ...homeIPv4, "Public IPv4 over UDP": "no answer", "IPv4 mapping": "unknown", ...without(6), ...plain },
    rfc5780: { 4: null, 6: null },
  },
  { network: "ipv6", rows: { ...homeIPv4, ...globalIPv6, ...plain }, rfc5780: { 4: "independent", 6: "independent" } },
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
    },
    rfc5780: { 4: "independent", 6: "independent" },
  },
  // IPv6 only: the ip4 reflector is reached through NAT64 and sees the NAT64's address; STUN over
  // IPv4 has no route.
  {
    network: "nat64",
    rows: {
      ...without(4),
      "Public IPv4 address": "198.18.1.2",
      ...globalIPv6,
      ...plain,
      DNS64: "yes, NAT64 prefix 3fff:64::/48",
    },
    rfc5780: { 4: null, 6: "independent" },
  },
];

// coturn's RFC 5780 client against the project's STUN server, over one family.
function classify(family) {
  const server = family === 4 ? "198.18.0.10" : "3fff:0:0:1::10";
  const run = spawnSync("turnutils_natdiscovery", ["-m", server], { encoding: "utf8", timeout: 20_000 });
  const found = `${run.stdout}${run.stderr}`.match(/NAT with (.*) Mapping!/);
  if (!found) return null;
  return found[1] === "Endpoint Independent" ? "independent" : "dependent";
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
  const { rows: expected, rfc5780 } = cases.find((c) => c.network === network);

  describe(`the connection check in the zoo's ${network} network`, () => {
    it("shows the rows the page's rules give for this network, and agrees with RFC 5780 on the mapping", { timeout: 150_000 }, async () => {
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
        }
      } finally {
        await app.stop();
      }
    });
  });
}
