#!/usr/bin/python3
"""Content and a version 1 torrent of it, made by libtorrent, for the transfer tests.

    make_torrent.py CONTENT_FOLDER TORRENT_FILE NAME TRACKER_URL SIZE [SIZE ...]

One size makes the single file CONTENT_FOLDER/NAME; several make the folder CONTENT_FOLDER/NAME
with part0.bin, part1.bin, ... The bytes are random, so every torrent made is new. Prints the
torrent's v1 info-hash.
"""
import os
import sys

import libtorrent as lt


def main(folder, torrent_file, name, tracker, sizes):
    content = os.path.join(folder, name)
    if len(sizes) == 1:
        paths = [content]
    else:
        os.makedirs(content, exist_ok=True)
        paths = [os.path.join(content, "part%d.bin" % i) for i in range(len(sizes))]
    for path, size in zip(paths, sizes):
        with open(path, "wb") as out:
            out.write(os.urandom(size))
    files = lt.file_storage()
    lt.add_files(files, content)
    made = lt.create_torrent(files, 16384, flags=lt.create_torrent.v1_only)
    made.add_tracker(tracker)
    lt.set_piece_hashes(made, folder)
    with open(torrent_file, "wb") as out:
        out.write(lt.bencode(made.generate()))
    print(str(lt.torrent_info(torrent_file).info_hashes().v1))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], [int(size) for size in sys.argv[5:]])
