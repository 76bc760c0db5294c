#!/usr/bin/env bash
# A benchmark, not a test: one torrent over loopback from the same seeder (a libtorrent peer),
# downloaded from empty by tolvane's engine, by qbittorrent-nox and by transmission-daemon, one after
# the other; then tolvane's engine seeds it to aria2c. Prints one table: wall time, CPU seconds and
# peak resident memory of the downloading process.
#
#   sudo bash scripts/measure-transfer.sh [MiB [ROUNDS]]     (default 1024 MiB, 3 rounds)
#
# Needs root for a network namespace of its own (only loopback, nothing leaves the machine) and
# about three times the size free in /tmp. Installs the peers from Debian when they are missing;
# everything it starts is ended by process id, and its folder is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
size="${1:-1024}"
rounds="${2:-3}"
[[ "$size" =~ ^[1-9][0-9]*$ ]] || { echo "measure-transfer: the size is a whole number of MiB" >&2; exit 2; }
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "measure-transfer: the rounds are a whole number" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "measure-transfer: needs root for its network namespace: sudo bash $0 $*" >&2; exit 2; }
# The peers and the tracker, from Debian; their own services stay off.
missing=()
for p in opentracker transmission-daemon aria2 qbittorrent-nox python3-libtorrent; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  for svc in opentracker transmission-daemon qbittorrent-nox; do systemctl disable --now "$svc" >/dev/null 2>&1 || true; done
fi
[ -x build/tolvane-engine/tolvane-engine ] || cmake --build build --target tolvane-engine
work="$(mktemp -d /tmp/tolvane-measure-transfer-XXXXXX)"
trap 'rm -rf "$work"' EXIT
# Debian's python3 carries the libtorrent binding that makes the torrent.
unshare --net /usr/bin/python3 scripts/measure/transfer.py "$size" "$PWD/build/tolvane-engine/tolvane-engine" "$work" "$rounds"
