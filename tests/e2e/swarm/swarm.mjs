// A swarm on loopback for the transfer tests and pictures, made of programs nobody here wrote:
// opentracker on 127.0.0.3 and transmission-daemon seeding from 127.0.0.2, with torrents made by
// libtorrent's Python binding. Run it where only loopback is up (unshare --net).
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, renameSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { createServer } from "node:net";
import { join } from "node:path";
import { end, start, until } from "../harness.mjs";

export const trackerAddress = "127.0.0.3";
export const seederAddress = "127.0.0.2";

function freePort(address) {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, address, () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

function get(host, port, path) {
  return new Promise((done, fail) => {
    const asked = request({ host, port, path, timeout: 2000 }, (answer) => {
      const chunks = [];
      answer.on("data", (chunk) => chunks.push(chunk));
      answer.on("end", () => done(Buffer.concat(chunks).toString("latin1")));
    });
    asked.on("error", fail);
    asked.on("timeout", () => asked.destroy(new Error("no answer")));
    asked.end();
  });
}

// What transmission has sent of a torrent over its life, by its own count, through its RPC (which
// first answers 409 with the session id every later request must carry).
async function uploadedEver(rpcPort, v1) {
  const body = JSON.stringify({ method: "torrent-get", arguments: { fields: ["hashString", "uploadedEver"] } });
  const post = (session) =>
    new Promise((done, fail) => {
      const asked = request(
        { host: "127.0.0.1", port: rpcPort, path: "/transmission/rpc", method: "POST", timeout: 2000, headers: { "X-Transmission-Session-Id": session, "Content-Type": "application/json" } },
        (answer) => {
          const chunks = [];
          answer.on("data", (chunk) => chunks.push(chunk));
          answer.on("end", () => done({ status: answer.statusCode, session: answer.headers["x-transmission-session-id"], text: Buffer.concat(chunks).toString("utf8") }));
        },
      );
      asked.on("error", fail);
      asked.on("timeout", () => asked.destroy(new Error("no answer")));
      asked.end(body);
    });
  let answer = await post("");
  if (answer.status === 409) answer = await post(answer.session);
  if (answer.status !== 200) throw new Error(`transmission's RPC answered ${answer.status}`);
  const torrent = JSON.parse(answer.text).arguments.torrents.find((one) => one.hashString === v1);
  if (!torrent) throw new Error(`transmission does not seed ${v1}`);
  return torrent.uploadedEver;
}

// The seeds the tracker knows for a torrent, from its scrape.
async function seeds(port, v1) {
  const hash = v1.replace(/../g, (pair) => "%" + pair);
  const answer = await get(trackerAddress, port, `/scrape?info_hash=${hash}`);
  const found = /8:completei(\d+)e/.exec(answer);
  return found ? Number(found[1]) : 0;
}

// `torrents`: [{ name, sizes }]. Answers { torrents: [{ name, v1, file, content, size, magnet }],
// stop(), stopSeeding(), uploaded(v1): what the seeder has sent of it }. `uploadKib` limits how fast
// the seeder sends, so a download lasts long enough to watch.
export async function startSwarm(folder, torrents, { uploadKib = 0 } = {}) {
  const seeds_folder = join(folder, "seeds");
  const files = join(folder, "torrents");
  const trackerFolder = join(folder, "tracker");
  const home = join(folder, "transmission");
  for (const made of [seeds_folder, files, trackerFolder, join(home, "config"), join(home, "watch")]) mkdirSync(made, { recursive: true });

  const trackerPort = await freePort(trackerAddress);
  const announce = `http://${trackerAddress}:${trackerPort}/announce`;
  const made = torrents.map(({ name, sizes }) => {
    const file = join(files, `${name}.torrent`);
    const v1 = execFileSync("/usr/bin/python3", [join(import.meta.dirname, "make_torrent.py"), seeds_folder, file, name, announce, ...sizes.map(String)], { encoding: "utf8" }).trim();
    const magnet = `magnet:?xt=urn:btih:${v1}&dn=${encodeURIComponent(name)}&tr=${encodeURIComponent(announce)}`;
    return { name, v1, file, content: join(seeds_folder, name), size: sizes.reduce((a, b) => a + b, 0), magnet };
  });

  const started = [];
  const stop = async () => {
    for (const child of started.reverse()) await end(child, 10000);
  };
  try {
    writeFileSync(join(trackerFolder, "whitelist"), made.map((t) => t.v1 + "\n").join(""));
    // As root opentracker shuts itself into its folder, so the whitelist is named from there.
    const tracker = start("opentracker", ["-i", trackerAddress, "-p", String(trackerPort), "-P", String(trackerPort), "-w", "whitelist", "-d", trackerFolder, "-u", "nobody"], { cwd: trackerFolder });
    started.push(tracker);
    await until(() => get(trackerAddress, trackerPort, "/stats").then(() => true), "opentracker to listen");

    writeFileSync(
      join(home, "config", "settings.json"),
      JSON.stringify({ "speed-limit-up": uploadKib, "speed-limit-up-enabled": uploadKib > 0, "ratio-limit-enabled": false, "message-level": 1 }),
    );
    const peerPort = await freePort(seederAddress);
    const rpcPort = await freePort("127.0.0.1");
    // An argument list of its own: transmission leaves out nothing it is not told to.
    const transmission = start("transmission-daemon", [
      "--foreground", "--config-dir", join(home, "config"), "--download-dir", seeds_folder, "--watch-dir", join(home, "watch"),
      "--bind-address-ipv4", seederAddress, "--peerport", String(peerPort), "--port", String(rpcPort), "--rpc-bind-address", "127.0.0.1",
      "--no-dht", "--no-lpd", "--no-portmap", "--no-utp", "--no-incomplete-dir", "--logfile", join(home, "log"),
    ]);
    started.push(transmission);
    for (const torrent of made) {
      // Renamed into the watch folder whole, so the watcher never reads half a file.
      const partial = join(home, `${torrent.name}.part`);
      copyFileSync(torrent.file, partial);
      renameSync(partial, join(home, "watch", `${torrent.name}.torrent`));
    }
    for (const torrent of made) await until(async () => (await seeds(trackerPort, torrent.v1)) >= 1, `transmission to seed ${torrent.name}`, 45000);
    return { torrents: made, announce, stop, stopSeeding: () => end(transmission, 10000), uploaded: (v1) => uploadedEver(rpcPort, v1) };
  } catch (error) {
    await stop();
    throw error;
  }
}

