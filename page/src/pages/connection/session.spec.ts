import { describe, expect, it } from "vitest";
import { TestSession, type SessionDeps } from "./session.svelte";

const start_tick = Date.UTC(2026, 9, 22, 18, 30, 0);

function rig(options: { chosen?: string[]; failure?: string } = {}) {
  const listeners: ((event: any) => void)[] = [];
  const sent: object[] = [];
  const log: string[] = [];
  const ticks: (() => void)[] = [];
  let stopped_ticks = 0;
  let now = start_tick;
  const engine = {
    listen: (listener: (event: any) => void) => void listeners.push(listener),
    send: (command: object) => {
      sent.push(command);
      return options.failure ? Promise.reject(options.failure) : Promise.resolve(null);
    },
  };
  const deps: SessionDeps = {
    engine,
    choose_torrent: async () => options.chosen ?? [],
    append: (entry) => void log.push(entry),
    now: () => now,
    random: () => 848.5 / 16384,
    every: (milliseconds, tick) => {
      expect(milliseconds).toBe(1000);
      ticks.push(tick);
      return () => void stopped_ticks++;
    },
  };
  const session = new TestSession(deps);
  const hear = (event: object) => listeners.forEach((listener) => listener(event));
  const later = (milliseconds: number) => void (now += milliseconds);
  const row = (key: string) => new Map(session.rows).get(key);
  const settle = () => new Promise((done) => setTimeout(done, 0));
  return { session, sent, log, ticks, listeners, hear, later, row, settle, stopped: () => stopped_ticks };
}

const alert = (type: string, fields: object = {}) => ({ event: "alert", type, message: type + " message", ...fields });

describe("the test session", () => {
  it("starts without a read torrent: a session and no add, then stats and poll every second", async () => {
    const { session, sent, log, ticks, row, settle } = rig();
    expect(session.rows.map(([, value]) => value)).toEqual(["none", "", "stopped", "", "", "", "", ""]);
    await session.start();
    expect(sent).toEqual([{ command: "session", port: 50000 }]);
    expect(log).toEqual(["2026-10-22T18:30:00Z, session on port 50000"]);
    expect([row("Session"), row("Listening"), row("DHT"), row("External address")]).toEqual([
      "running on port 50000", "none yet", "0 nodes in all, 0 in the largest routing table, starting", "none yet",
    ]);
    expect(row("Incoming connections")).toBe(
      "0 by alert, 0 over IPv4 with 0 unsolicited and 0 over IPv6 with 0 unsolicited; none by libtorrent's counter, which also counts the ones it turned away",
    );
    ticks[0]();
    await settle();
    expect(sent.slice(1)).toEqual([{ command: "stats" }, { command: "poll" }]);
  });

  it("reads the chosen torrent and adds it on start; a cancelled panel changes nothing", async () => {
    const cancelled = rig();
    await cancelled.session.open();
    expect([cancelled.sent, cancelled.session.torrent]).toEqual([[], null]);

    const { session, sent, log, hear, row, listeners } = rig({ chosen: ["/home/u/Downloads/debian.torrent"] });
    await session.open();
    expect(sent).toEqual([{ command: "read", path: "/home/u/Downloads/debian.torrent" }]);
    expect(row("Torrent file")).toBe("/home/u/Downloads/debian.torrent");
    hear({ event: "read", path: "/home/u/Downloads/debian.torrent", name: "debian-12.iso", v1: "a".repeat(40), v2: "b".repeat(64), size: 658505728, files: 1 });
    expect(log).toEqual(["read /home/u/Downloads/debian.torrent: debian-12.iso, 1 file, 628 MB"]);
    expect(row("Info-hash")).toBe("a".repeat(40) + ", v2 " + "b".repeat(64));
    await session.start();
    expect(sent.slice(1)).toEqual([{ command: "session", port: 50000 }, { command: "add", path: "/home/u/Downloads/debian.torrent" }]);
    await session.open();
    expect(listeners).toHaveLength(1);
  });

  it("takes only the reads it asked for: other parts of the page read torrents too", async () => {
    const { session, sent, log, hear, row } = rig({ chosen: ["/home/u/debian.torrent"] });
    await session.open();
    hear({ event: "read", path: "/home/u/Downloads/other.torrent", name: "other", v1: "d".repeat(40), v2: "", size: 1, files: 1 });
    hear({ event: "error", message: "not a torrent file: bdecode error", command: "read", path: "/home/u/Downloads/bad.torrent" });
    expect([row("Torrent file"), row("Info-hash")]).toEqual(["/home/u/debian.torrent", ""]);
    expect(log).toEqual([]);
    await session.start();
    expect(sent.slice(1)).toEqual([{ command: "session", port: 50000 }]);
  });

  it("shows a torrent the engine could not read, and adds nothing", async () => {
    const { session, sent, log, hear, row } = rig({ chosen: ["/tmp/x.torrent"] });
    await session.open();
    hear({ event: "error", message: "not a torrent file: bdecode error", command: "read", path: "/tmp/x.torrent" });
    hear({ event: "error", message: "malformed json", line: "{" });
    expect([row("Torrent file"), row("Info-hash")]).toEqual(["/tmp/x.torrent", "not a torrent file: bdecode error"]);
    expect(log).toEqual(["engine: not a torrent file: bdecode error"]);
    await session.start();
    expect(sent.map((c: any) => c.command)).toEqual(["read", "session"]);
  });

  it("writes the first alert of each type and every incoming connection, classified", async () => {
    const { session, log, hear, later, row } = rig();
    await session.start();
    log.length = 0;
    later(1500);
    hear(alert("listen_succeeded", { address: "127.0.0.1", port: 50000, socket: "tcp" }));
    hear(alert("listen_succeeded", { address: "::1", port: 50000, socket: "utp" }));
    hear(alert("listen_failed", { address: "10.9.9.9", port: 50000, socket: "tcp", error: "Cannot assign requested address" }));
    hear(alert("peer_connect", { address: "127.0.0.2", outgoing: true }));
    hear(alert("peer_connect", { address: "127.0.0.4", outgoing: false }));
    hear(alert("dht_outgoing_get_peers", { address: "0:0::5" }));
    later(10000);
    hear(alert("incoming_connection", { address: "127.0.0.2", port: 40001, socket: "tcp" }));
    hear(alert("incoming_connection", { address: "127.0.0.3", port: 40002, socket: "tcp" }));
    hear(alert("incoming_connection", { address: "::5", port: 40003, socket: "utp" }));
    hear(alert("incoming_connection", { address: "::1", port: 40004, socket: "utp" }));
    hear(alert("incoming_connection", { address: "127.0.0.4", port: 40005, socket: "tcp" }));
    hear(alert("external_ip", { address: "203.0.113.7" }));
    hear(alert("external_ip", { address: "203.0.113.7" }));
    hear(alert("dht_bootstrap"));
    hear({ event: "alert", type: "tracker_reply", message: "got peers", fault: "TypeError: bad cast" });
    hear(alert("torrent_checked"));
    expect(log).toEqual([
      "   1.5 s  listen_succeeded  listen_succeeded message; a socket is open",
      "   1.5 s  listen_failed  listen_failed message; a socket couldn't open",
      "   1.5 s  peer_connect  peer_connect message; connected to a peer",
      "   1.5 s  dht_outgoing_get_peers  dht_outgoing_get_peers message",
      "  11.5 s  incoming_connection  incoming_connection message; a connection in; the session had sent to this address first",
      "  11.5 s  incoming_connection  incoming_connection message; a connection in; unsolicited, no earlier alert shows the session sending to this address",
      "  11.5 s  incoming_connection  incoming_connection message; a connection in; the session had sent to this address first",
      "  11.5 s  incoming_connection  incoming_connection message; a connection in; the session itself, from another of its addresses",
      "  11.5 s  incoming_connection  incoming_connection message; a connection in; unsolicited, no earlier alert shows the session sending to this address",
      "  11.5 s  external_ip  external_ip message; the address peers say they see",
      "  11.5 s  dht_bootstrap  dht_bootstrap message; the DHT has its first nodes",
      "  11.5 s  tracker_reply  got peers; a tracker answered with peers; the engine couldn't read its fields, TypeError: bad cast",
      "  11.5 s  torrent_checked  torrent_checked message",
    ]);
    expect(row("Listening")).toBe("TCP on 127.0.0.1, UTP on ::1, TCP on 10.9.9.9 failed, Cannot assign requested address");
    expect(row("External address")).toBe("203.0.113.7");
    expect(row("Incoming connections")).toBe(
      "5 by alert, 3 over IPv4 with 2 unsolicited and 2 over IPv6 with 0 unsolicited; none by libtorrent's counter, which also counts the ones it turned away",
    );
    expect(row("Alerts")).toBe(
      "5 incoming_connection, 2 listen_succeeded, 2 peer_connect, 2 external_ip, 1 listen_failed, 1 dht_outgoing_get_peers, 1 dht_bootstrap, 1 tracker_reply, 1 torrent_checked",
    );
  });

  it("keeps statistics without writing or counting them, and stops after a last poll", async () => {
    const { session, sent, log, hear, later, row, stopped } = rig();
    await session.start();
    hear({ event: "alert", type: "session_stats_header" });
    hear({ event: "alert", type: "session_stats", values: { "net.has_incoming_connections": 1, "dht.dht_nodes": 42 } });
    hear(alert("dht_stats", { nodes: 17, buckets: 3, requests: 0 }));
    hear(alert("dht_bootstrap"));
    hear(alert("incoming_connection", { address: "192.0.2.9", port: 1, socket: "tcp" }));
    expect(row("DHT")).toBe("42 nodes in all, 17 in the largest routing table, started");
    // Statistics the engine could not describe leave the last known values standing.
    hear({ event: "alert", type: "session_stats", fault: "no values" });
    hear({ event: "alert", type: "dht_stats", fault: "no nodes" });
    expect(row("DHT")).toBe("42 nodes in all, 17 in the largest routing table, started");
    expect(row("Alerts")).toBe("1 dht_bootstrap, 1 incoming_connection");
    expect(log.filter((line) => line.includes("stats"))).toEqual([]);
    sent.length = 0;
    await session.stop();
    expect(stopped()).toBe(1);
    expect(sent).toEqual([{ command: "poll" }, { command: "stop" }]);
    later(3000);
    hear({ event: "stopped" });
    expect(log.at(-1)).toBe("   3.0 s  session stopped; alerts by kind, 1 dht_bootstrap, 1 incoming_connection");
    expect([row("Session"), row("Listening"), row("External address"), row("DHT")]).toEqual([
      "stopped, last on port 50000", "", "", "42 nodes in all, 17 in the largest routing table, started",
    ]);
    expect(row("Incoming connections")).toBe(
      "1 by alert, 1 over IPv4 with 1 unsolicited and 0 over IPv6 with 0 unsolicited; yes by libtorrent's counter, which also counts the ones it turned away",
    );
  });

  // libtorrent answers each `stats` with the session's statistics and then one dht_stats alert per
  // DHT node, IPv4 and IPv6, each counting only its own routing table.
  it("takes the largest routing table among one round's DHT nodes, and each round afresh", async () => {
    const { session, hear, row } = rig();
    await session.start();
    const round = (all: number, ...nodes: number[]) => {
      hear({ event: "alert", type: "session_stats", values: { "dht.dht_nodes": all } });
      for (const count of nodes) hear(alert("dht_stats", { nodes: count, buckets: 1, requests: 0 }));
      return row("DHT");
    };
    expect(round(150, 150, 0)).toBe("150 nodes in all, 150 in the largest routing table, starting");
    expect(round(190, 60, 130)).toBe("190 nodes in all, 130 in the largest routing table, starting");
    // A table that shrank shows its new size, not the largest of earlier rounds.
    expect(round(100, 80, 20)).toBe("100 nodes in all, 80 in the largest routing table, starting");
    expect(round(0, 0)).toBe("0 nodes in all, 0 in the largest routing table, starting");
  });

  it("a new start resets everything but the torrent", async () => {
    const { session, hear, row } = rig({ chosen: ["/t.torrent"] });
    await session.open();
    hear({ event: "read", path: "/t.torrent", name: "t", v1: "", v2: "c".repeat(64), size: 1, files: 2 });
    await session.start();
    hear(alert("external_ip", { address: "203.0.113.7" }));
    hear(alert("peer_connect", { address: "127.0.0.2", outgoing: true }));
    await session.stop();
    await session.start();
    hear(alert("incoming_connection", { address: "127.0.0.2", port: 1, socket: "tcp" }));
    expect([row("Info-hash"), row("External address"), row("Alerts")]).toEqual(["v2 " + "c".repeat(64), "none yet", "1 incoming_connection"]);
    expect(session.unsolicited).toEqual({ ipv4: 1, ipv6: 0 });
  });

  it("writes each failed send to the log box, and the rows stay as they were", async () => {
    const { session, log, ticks, row, settle } = rig({ failure: "the engine is not running" });
    await session.start();
    const rows = session.rows;
    ticks[0]();
    await settle();
    expect(log.slice(1)).toEqual(["engine: the engine is not running", "engine: the engine is not running", "engine: the engine is not running"]);
    expect(session.rows).toEqual(rows);
    expect(row("Session")).toBe("running on port 50000");
  });
});
