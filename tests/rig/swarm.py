#!/usr/bin/python3
"""A small loopback swarm for the test session: a seeder that announces to a local tracker, and
peers that reach the session on command.

    swarm.py make FOLDER TRACKER_URL
    swarm.py seed FOLDER

"make" writes FOLDER/swarm.bin (1 MiB), FOLDER/swarm.torrent announcing to TRACKER_URL and
FOLDER/quiet.torrent (the same torrent without a tracker), and prints the info-hash for the
tracker's list of allowed torrents. "seed" seeds it from 127.0.0.2 and prints "ready" once the
seeder has announced. Then it reads commands, one a line:

    solicited PORT    a TCP connection from 127.0.0.2 (the seeder's address) to 127.0.0.1:PORT
    unsolicited PORT  a BitTorrent peer on 127.0.0.5, which never announced, connects to 127.0.0.1:PORT

and answers each with "done <command>". Ends on end of input.
"""
import os
import socket
import sys
import time

import libtorrent as lt

SEEDER = "127.0.0.2"
QUIET = "127.0.0.5"


def session_on(address):
    return lt.session({
        "listen_interfaces": address + ":0",
        "outgoing_interfaces": address,
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "alert_mask": lt.alert.category_t.error_notification | lt.alert.category_t.tracker_notification,
    })


def make_torrent(folder, tracker):
    data = os.path.join(folder, "swarm.bin")
    with open(data, "wb") as out:
        out.write(os.urandom(1 << 20))
    files = lt.file_storage()
    lt.add_files(files, data)
    made = lt.create_torrent(files, 16384, flags=lt.create_torrent.v1_only)
    lt.set_piece_hashes(made, folder)
    plain = made.generate()
    # The quiet peer's copy names no tracker: the same info-hash, but it never announces.
    with open(os.path.join(folder, "quiet.torrent"), "wb") as out:
        out.write(lt.bencode(plain))
    plain[b"announce"] = tracker.encode()
    path = os.path.join(folder, "swarm.torrent")
    with open(path, "wb") as out:
        out.write(lt.bencode(plain))
    return str(lt.torrent_info(path).info_hashes().v1)


def add(session, torrent, folder):
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent)
    params.save_path = folder
    return session.add_torrent(params)


def main():
    if sys.argv[1] == "make":
        print(make_torrent(sys.argv[2], sys.argv[3]), flush=True)
        return 0
    folder = sys.argv[2]
    torrent = os.path.join(folder, "swarm.torrent")
    seeder = session_on(SEEDER)
    seeding = add(seeder, torrent, folder)
    deadline = time.time() + 20
    announced = False
    while not announced and time.time() < deadline:
        seeder.wait_for_alert(500)
        for alert in seeder.pop_alerts():
            if isinstance(alert, lt.tracker_reply_alert):
                announced = True
            elif isinstance(alert, lt.tracker_error_alert):
                print("tracker error:", alert.message(), file=sys.stderr, flush=True)
    if not announced or not seeding.status().is_seeding:
        print("the seeder did not announce", file=sys.stderr, flush=True)
        return 1
    print("ready", flush=True)

    quiet = None
    held = []
    for line in sys.stdin:
        words = line.split()
        if len(words) != 2:
            continue
        command, port = words[0], int(words[1])
        try:
            if command == "solicited":
                held.append(socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(SEEDER, 0)))
            elif command == "unsolicited":
                quiet = quiet or session_on(QUIET)
                handle = add(quiet, os.path.join(folder, "quiet.torrent"), folder)
                handle.connect_peer(("127.0.0.1", port))
        except OSError as error:
            print("failed", command, error, flush=True)
            continue
        print("done", command, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
