"""One torrent over loopback from the same seeder, downloaded from empty by tolvane's engine, by
qbittorrent-nox and by transmission-daemon in turn, then seeded by tolvane's engine to aria2c.
Run by scripts/measure-transfer.sh inside a network namespace of its own with only loopback up.

For each download: the wall time from handing the torrent over to the client's own word that it is
complete, and the CPU seconds and peak resident memory of the downloading process at that moment.
Every round starts the tracker (opentracker, 127.0.0.3) and the seeder (libtorrent through Debian's
Python binding, 127.0.0.2) afresh, so that no client finds a peer left over from the one before it."""
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time
import urllib.parse

import libtorrent as lt

TRACKER, SEEDER, ARIA2 = "127.0.0.3", "127.0.0.2", "127.0.0.4"


def free_port(address):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def wait_listening(address, port, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        with socket.socket() as s:
            if s.connect_ex((address, port)) == 0:
                return
        time.sleep(0.05)
    raise SystemExit(f"measure-transfer: nothing listens on {address}:{port}")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_resident_mib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return 0.0


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Round:
    """The tracker and the seeder of one download."""

    def __init__(self, work, torrent, v1, seed_data):
        self.work, self.v1 = work, v1
        tracker_dir = os.path.join(work, "tracker")
        os.makedirs(tracker_dir, exist_ok=True)
        with open(os.path.join(tracker_dir, "whitelist"), "w") as f:
            f.write(v1 + "\n")
        os.chmod(tracker_dir, 0o755)
        self.port = int(open(os.path.join(work, "tracker-port")).read())
        self.tracker = subprocess.Popen(
            ["opentracker", "-i", TRACKER, "-p", str(self.port), "-P", str(self.port), "-w", "whitelist",
             "-d", tracker_dir, "-u", "nobody"], cwd=tracker_dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_listening(TRACKER, self.port)
        self.seeder = subprocess.Popen([sys.executable, __file__, "seed", torrent, seed_data, SEEDER],
                                       stdout=subprocess.DEVNULL)
        self.wait_for_seeds(1)

    def seeds(self):
        query = "/scrape?info_hash=" + urllib.parse.quote(bytes.fromhex(self.v1))
        with socket.create_connection((TRACKER, self.port)) as s:
            s.sendall(f"GET {query} HTTP/1.0\r\n\r\n".encode())
            answer = b""
            while chunk := s.recv(4096):
                answer += chunk
        at = answer.find(b"8:completei")
        return int(answer[at + 11:answer.index(b"e", at + 11)]) if at >= 0 else 0

    def wait_for_seeds(self, count, seconds=600):
        deadline = time.time() + seconds
        while self.seeds() < count:
            if time.time() > deadline:
                raise SystemExit("measure-transfer: the seeder never announced itself")
            time.sleep(0.2)

    def close(self):
        stop(self.seeder)
        stop(self.tracker)


def transmission(home, data, address, torrent, done_file=None):
    os.makedirs(os.path.join(home, "watch"), exist_ok=True)
    os.makedirs(data, exist_ok=True)
    settings = {"ratio-limit-enabled": False, "message-level": 1, "cache-size-mb": 4}
    if done_file:
        script = os.path.join(home, "done.sh")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\ntouch {done_file}\n")
        os.chmod(script, 0o755)
        settings.update({"script-torrent-done-enabled": True, "script-torrent-done-filename": script})
    with open(os.path.join(home, "settings.json"), "w") as f:
        json.dump(settings, f)
    peer_port = free_port(address)
    process = subprocess.Popen(
        ["transmission-daemon", "--foreground", "--config-dir", home, "--download-dir", data, "--watch-dir",
         os.path.join(home, "watch"), "--bind-address-ipv4", address, "--peerport", str(peer_port), "--port",
         str(free_port("127.0.0.1")), "--rpc-bind-address", "127.0.0.1", "--no-dht", "--no-lpd", "--no-portmap",
         "--no-incomplete-dir", "--logfile", os.path.join(home, "log")], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    wait_listening(address, peer_port)
    shutil.copy(torrent, os.path.join(home, "incoming.part"))
    os.rename(os.path.join(home, "incoming.part"), os.path.join(home, "watch", os.path.basename(torrent)))
    return process


def engine_command(engine, command):
    engine.stdin.write(json.dumps(command) + "\n")
    engine.stdin.flush()


def engine_events(engine):
    # Answers end at the reply to a name the engine does not know.
    engine_command(engine, {"command": "measure-marker"})
    events = []
    for line in engine.stdout:
        event = json.loads(line)
        if event.get("command") == "measure-marker":
            return events
        events.append(event)
    raise SystemExit("measure-transfer: the engine ended")


def start_engine(engine_path, folder):
    engine = subprocess.Popen([engine_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    engine_command(engine, {"command": "init", "name": "tolvane", "version": "0.1.0", "paths": {}})
    engine_command(engine, {"command": "folders", "folders": [folder]})
    engine_events(engine)
    return engine


def engine_wait_seeding(engine, started, v1, seconds=900):
    deadline = started + seconds
    while time.time() < deadline:
        engine_command(engine, {"command": "transfer_poll", "all": True})
        for event in engine_events(engine):
            if event.get("event") == "transfer" and event["id"] == v1 and event["state"] == "seeding":
                return
        time.sleep(0.1)
    raise SystemExit("measure-transfer: the engine did not finish")


def measure_tolvane(work, torrent, v1, engine_path):
    folder = os.path.join(work, "tolvane")
    os.makedirs(folder)
    engine = start_engine(engine_path, folder)
    started = time.time()
    engine_command(engine, {"command": "transfer_add", "folder": folder, "source": torrent})
    engine_wait_seeding(engine, started, v1)
    result = (time.time() - started, cpu_seconds(engine.pid), peak_resident_mib(engine.pid))
    engine_command(engine, {"command": "quit"})
    engine.wait(10)
    return result


class NotDone(Exception):
    pass


def wait_for_file(path, process, started, seconds):
    while not os.path.exists(path):
        if time.time() > started + seconds or process.poll() is not None:
            raise NotDone()
        time.sleep(0.05)


def measure_qbittorrent(work, torrent, v1, limit):
    profile, folder, done = (os.path.join(work, "qbt-profile"), os.path.join(work, "qbittorrent"),
                             os.path.join(work, "qbt-done"))
    config = os.path.join(profile, "qBittorrent", "config")
    os.makedirs(config)
    os.makedirs(folder)
    with open(os.path.join(config, "qBittorrent.conf"), "w") as f:
        f.write("[LegalNotice]\nAccepted=true\n\n[AutoRun]\nenabled=true\nprogram=touch " + done + "\n\n"
                "[BitTorrent]\nSession\\DHTEnabled=false\nSession\\LSDEnabled=false\nSession\\PeXEnabled=false\n\n"
                "[Network]\nPortForwardingEnabled=false\n")
    started = time.time()
    process = subprocess.Popen(
        ["qbittorrent-nox", "--profile=" + profile, "--webui-port=" + str(free_port("127.0.0.1")),
         "--torrenting-port=" + str(free_port("127.0.0.1")), "--save-path=" + folder, "--skip-dialog=true",
         "--add-paused=false", torrent], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_file(done, process, started, limit)
        return (time.time() - started, cpu_seconds(process.pid), peak_resident_mib(process.pid))
    finally:
        stop(process)


def measure_transmission(work, torrent, v1, limit):
    folder, done = os.path.join(work, "transmission"), os.path.join(work, "transmission-done")
    started = time.time()
    process = transmission(os.path.join(work, "transmission-home"), folder, "127.0.0.5", torrent, done)
    try:
        wait_for_file(done, process, started, limit)
        return (time.time() - started, cpu_seconds(process.pid), peak_resident_mib(process.pid))
    finally:
        stop(process)


def measure_seeding(work, torrent, v1, engine_path, seed_data, content_name):
    """tolvane's engine seeds the content to aria2c, the only other peer."""
    folder = os.path.join(work, "tolvane-seed")
    os.makedirs(folder)
    os.link(os.path.join(seed_data, content_name), os.path.join(folder, content_name))
    tracker_dir = os.path.join(work, "tracker")
    port = int(open(os.path.join(work, "tracker-port")).read())
    tracker = subprocess.Popen(
        ["opentracker", "-i", TRACKER, "-p", str(port), "-P", str(port), "-w", "whitelist", "-d", tracker_dir,
         "-u", "nobody"], cwd=tracker_dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(TRACKER, port)
    engine = start_engine(engine_path, folder)
    engine_command(engine, {"command": "transfer_add", "folder": folder, "source": torrent})
    engine_wait_seeding(engine, time.time(), v1)
    cpu_before = cpu_seconds(engine.pid)
    into = os.path.join(work, "aria2")
    started = time.time()
    aria2 = subprocess.run(
        ["aria2c", "--interface", ARIA2, "--dir", into, "--listen-port", str(free_port(ARIA2)),
         "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false", "--enable-peer-exchange=false",
         "--seed-time=0", "--file-allocation=none", "--summary-interval=0", "--console-log-level=warn",
         "--quiet=true", torrent])
    wall = time.time() - started
    result = (wall, cpu_seconds(engine.pid) - cpu_before, peak_resident_mib(engine.pid))
    engine_command(engine, {"command": "quit"})
    engine.wait(10)
    stop(tracker)
    if aria2.returncode != 0:
        raise SystemExit(f"measure-transfer: aria2c failed with {aria2.returncode}")
    return result


def seed(torrent, data, address):
    """The seeder: libtorrent on an address of its own, seeding until it is ended."""
    pack = {"listen_interfaces": f"{address}:0", "outgoing_interfaces": address, "enable_dht": False,
            "enable_lsd": False, "enable_upnp": False, "enable_natpmp": False, "enable_outgoing_utp": False,
            "enable_incoming_utp": False}
    session = lt.session(pack)
    handle = session.add_torrent({"ti": lt.torrent_info(torrent), "save_path": data})
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    # transmission-daemon does not call peers on loopback addresses, so the seeder asks the tracker
    # again and again and calls the downloader itself, whichever client it is.
    while True:
        time.sleep(1)
        handle.force_reannounce(0, -1, lt.reannounce_flags_t.ignore_min_interval)


def main():
    if sys.argv[1] == "seed":
        seed(*sys.argv[2:5])
        return
    size_mib, engine_path, rounds = int(sys.argv[1]), sys.argv[2], int(sys.argv[4])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    work = sys.argv[3]
    seed_data = os.path.join(work, "seed")
    os.makedirs(seed_data)
    content_name = "content.bin"
    print(f"measure-transfer: writing {size_mib} MiB of random data", file=sys.stderr)
    with open(os.path.join(seed_data, content_name), "wb") as f:
        for _ in range(size_mib):
            f.write(os.urandom(1 << 20))
    port = free_port(TRACKER)
    open(os.path.join(work, "tracker-port"), "w").write(str(port))
    files = lt.file_storage()
    lt.add_files(files, os.path.join(seed_data, content_name))
    creator = lt.create_torrent(files, 0, flags=lt.create_torrent.v1_only)
    creator.add_tracker(f"http://{TRACKER}:{port}/announce")
    lt.set_piece_hashes(creator, seed_data)
    torrent = os.path.join(work, "content.torrent")
    with open(torrent, "wb") as f:
        f.write(lt.bencode(creator.generate()))
    v1 = str(lt.torrent_info(torrent).info_hashes().v1)

    # Each client's download is measured `rounds` times, the clients taking turns within a round in a
    # changing order, so that a machine busy for a while does not weigh on one client alone.
    clients = [("tolvane-engine", lambda limit: measure_tolvane(work, torrent, v1, engine_path)),
               ("qbittorrent-nox", lambda limit: measure_qbittorrent(work, torrent, v1, limit)),
               ("transmission-daemon", lambda limit: measure_transmission(work, torrent, v1, limit))]
    runs = {label: [] for label, _ in clients}
    runs["tolvane-engine seeding to aria2c"] = []
    for turn in range(rounds):
        for label, measure in clients[turn % 3:] + clients[:turn % 3]:
            # A client is given ten times as long as tolvane's engine took, at least a minute, at most ten.
            ours = [run[0] for run in runs["tolvane-engine"] if run]
            limit = min(600.0, max(60.0, 10 * max(ours))) if ours else 600.0
            print(f"measure-transfer: round {turn + 1} of {rounds}, {label} downloads", file=sys.stderr)
            game = Round(work, torrent, v1, seed_data)
            try:
                runs[label].append(measure(limit))
                print(f"measure-transfer: {runs[label][-1]}", file=sys.stderr)
            except NotDone:
                runs[label].append(None)
            finally:
                game.close()
            for leftover in ("tolvane", "qbittorrent", "qbt-profile", "transmission", "transmission-home"):
                shutil.rmtree(os.path.join(work, leftover), ignore_errors=True)
            for leftover in ("qbt-done", "transmission-done"):
                if os.path.exists(os.path.join(work, leftover)):
                    os.remove(os.path.join(work, leftover))
        print(f"measure-transfer: round {turn + 1} of {rounds}, tolvane-engine seeds to aria2c", file=sys.stderr)
        runs["tolvane-engine seeding to aria2c"].append(
            measure_seeding(work, torrent, v1, engine_path, seed_data, content_name))
        shutil.rmtree(os.path.join(work, "tolvane-seed"), ignore_errors=True)
        shutil.rmtree(os.path.join(work, "aria2"), ignore_errors=True)

    print(f"\n{size_mib} MiB over loopback, each from empty, {rounds} runs each: the median, and the runs' "
          "range below it. CPU and memory of the downloading process (seeding: the engine's CPU during "
          "aria2c's download, its peak memory over its life)\n")
    print(f"| {'client':<34} | {'wall s':>11} | {'CPU s':>11} | {'peak RSS MiB':>15} |")
    print(f"|{'-' * 36}|{'-' * 13}|{'-' * 13}|{'-' * 17}|")
    for label, measured in runs.items():
        label = label if label.endswith("aria2c") else label + " downloading"
        done = [run for run in measured if run]
        if len(done) < len(measured):
            label += f", {len(measured) - len(done)} not done"
        if not done:
            print(f"| {label:<34} | {'-':>11} | {'-':>11} | {'-':>15} |")
            continue
        cells = []
        for column in range(3):
            values = sorted(run[column] for run in done)
            cells.append((statistics.median(values), values[0], values[-1]))
        print(f"| {label:<34} | {cells[0][0]:11.1f} | {cells[1][0]:11.1f} | {cells[2][0]:15.1f} |")
        print(f"| {'':<34} | {cells[0][1]:5.1f}-{cells[0][2]:<5.1f} | {cells[1][1]:5.1f}-{cells[1][2]:<5.1f} "
              f"| {cells[2][1]:7.1f}-{cells[2][2]:<7.1f} |")


if __name__ == "__main__":
    main()
