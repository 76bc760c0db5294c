"""How many bytes of a torrent its saved resume file counts as verified: the length of every piece it
says the download has. Prints 0 when there is no such file yet.

    resume_pieces.py TORRENT RESUME"""
import os
import sys

import libtorrent as lt

info = lt.torrent_info(sys.argv[1])
if not os.path.exists(sys.argv[2]):
    print(0)
    sys.exit(0)
with open(sys.argv[2], "rb") as f:
    params = lt.read_resume_data(f.read())
print(sum(info.piece_size(index) for index, has in enumerate(params.have_pieces) if has))
