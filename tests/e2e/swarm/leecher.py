#!/usr/bin/python3
"""A peer that fetches a torrent from one other peer only, for the transfer tests:

    leecher.py TORRENT_FILE FOLDER ADDRESS PORT

It announces to no tracker and learns of no other peer (no DHT, local discovery or peer exchange),
so every piece it gets is read from the disk of the peer at ADDRESS:PORT. Runs until it is ended.
"""
import sys
import time

import libtorrent as lt


def main(torrent_file, folder, address, port):
    session = lt.session(
        {
            "listen_interfaces": "127.0.0.5:0",
            "enable_dht": False,
            "enable_lsd": False,
            "enable_upnp": False,
            "enable_natpmp": False,
        }
    )
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent_file)
    params.save_path = folder
    params.trackers = []
    params.flags |= lt.torrent_flags.override_trackers | lt.torrent_flags.disable_pex
    params.flags &= ~(lt.torrent_flags.auto_managed | lt.torrent_flags.paused)
    torrent = session.add_torrent(params)
    # The other peer may drop us (when its file is gone, say); knock again now and then.
    while True:
        if torrent.status().num_peers == 0:
            torrent.connect_peer((address, port))
        time.sleep(1)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]))
