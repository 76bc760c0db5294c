#!/usr/bin/env bash
# The project's servers on loopback, for the connection page: runs a command (a shell by default) in a
# private network and mount namespace where
#   - the project's servers run from the files services/write.sh writes for the rig's domain, with
#     every name on 127.0.0.2 and ::1 (the STUN server's second addresses, for RFC 5780, on
#     127.0.0.12 and ::2), and a certificate from a throwaway CA that the system's CA bundle trusts:
#     coturn for STUN, nginx for the reflectors (ip4 over IPv4 only, ip6 over IPv6 only), the web
#     site from $TOLVANE_RIG_DIR/site with each request noted in site-access.log, and the help page,
#     and opentracker over UDP;
#   - a third party's STUN server (coturn without RFC 5780) answers on 127.0.0.3 and ::3;
#   - /etc/hosts holds the names the services' DNS records give, the third party's, and
#     ipv4only.arpa (without DNS64 at first);
#   - a veth pair gives the namespace default routes through 100.64.0.1 and 2001:db8:64::1 that lead
#     nowhere, so the route probes have an answer and nothing leaves the namespace.
# The program runs unchanged inside. Needs root (unshare). By hand:
#   sudo bash tests/rig/rig.sh                      a shell in the rig; start build/tolvane from it
#   sudo bash tests/rig/rig.sh --swarm              the same with a loopback swarm: opentracker on
#                                                   127.0.0.1:6969 and a seeder on 127.0.0.2, its
#                                                   torrent at $TOLVANE_RIG_DIR/swarm/swarm.torrent
#   sudo bash tests/rig/rig.sh --installed          the same with build/ (or $TOLVANE_PROGRAM's folder)
#                                                   at /opt/tolvane, where the Debian package puts an
#                                                   installed copy
#   sudo bash tests/rig/rig.sh node --test tests/e2e/connection.test.mjs
# The command sees TOLVANE_RIG_DIR: hosts (edit it in place to change /etc/hosts), the coturn pid
# files stun-project.pid and stun-third.pid, ca.pem, and server/, the services' files.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "rig: needs root for unshare" >&2; exit 2; }
  exec unshare --net --mount --propagation private -- bash "$0" --inside "$@"
fi
shift
with_swarm=""
installed=""
while [ $# -gt 0 ]; do
  case "$1" in
    --swarm) with_swarm=1; shift ;;
    --installed) installed=1; shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || set -- bash

dir="$(mktemp -d /tmp/tolvane-rig-XXXXXX)"
# Others may pass through, as opentracker does once it has left root.
chmod 711 "$dir"
export TOLVANE_RIG_DIR="$dir"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap finish EXIT

source "$root/tests/rig/servers.sh"
place=()
read_product

# Loopback with the servers' further addresses, and default routes into a veth pair that goes nowhere.
ip link set lo up
for address in ::2 ::3; do ip -6 address add "$address/128" dev lo; done
ip link add rig1 type veth peer name rig2
ip link set rig1 up
ip link set rig2 up
ip address add 100.64.0.2/10 dev rig1
ip -6 address add 2001:db8:64::2/64 dev rig1 nodad
ip route add default via 100.64.0.1 dev rig1
ip -6 route add default via 2001:db8:64::1 dev rig1

make_certificates
write_services 127.0.0.2,127.0.0.12 ::1,::2
ln -s "$server/var/www/$name/site" "$dir/site"
ln -s "$server/var/log/nginx/$name-site.log" "$dir/site-access.log"

# Names: the services' DNS records, the third party's STUN server and ipv4only.arpa. No name server:
# lookups that /etc/hosts cannot answer fail at once on loopback.
{
  echo "127.0.0.1 localhost"
  echo "::1 localhost"
  awk '$3 == "IN" && ($4 == "A" || $4 == "AAAA") { sub(/\.$/, "", $1); print $5, $1 }' "$records"
  echo "127.0.0.3 $third"
  echo "::3 $third"
  echo "192.0.0.170 ipv4only.arpa"
  echo "192.0.0.171 ipv4only.arpa"
} > "$dir/hosts"
echo "nameserver 127.0.0.1" > "$dir/resolv.conf"
mount --bind "$dir/hosts" /etc/hosts
mount --bind "$dir/resolv.conf" /etc/resolv.conf

start_services
start_third_stun 127.0.0.3 ::3
wait_listening "-t 127.0.0.2:443" "-t [::1]:443" "-u 127.0.0.2:3478" "-u 127.0.0.12:3479" "-u [::1]:3478" \
  "-u 127.0.0.3:3478" "-u [::3]:3478" "-u 127.0.0.2:443"

# An installed copy: the build under test (TOLVANE_PROGRAM's folder, as the tests name it) where the
# Debian package puts the program, seen only in here.
if [ -n "$installed" ]; then
  mount -t tmpfs -o mode=755 tmpfs /opt
  mkdir /opt/tolvane
  mount --bind "$(dirname "${TOLVANE_PROGRAM:-$root/build/tolvane}")" /opt/tolvane
fi

if [ -n "$with_swarm" ]; then
  # opentracker leaves root for an unprivileged user and changes root into the folder.
  mkdir -m 755 "$dir/swarm"
  /usr/bin/python3 "$root/tests/rig/swarm.py" make "$dir/swarm" http://127.0.0.1:6969/announce > "$dir/swarm/allowed"
  opentracker -i 127.0.0.1 -p 6969 -P 6969 -d "$dir/swarm" -w /allowed > "$dir/swarm/tracker.txt" 2>&1 &
  pids+=($!)
  sleep 0.3
  # The seeder reads commands from a fifo that stays open as long as the rig runs.
  mkfifo "$dir/swarm/commands"
  sleep infinity > "$dir/swarm/commands" &
  pids+=($!)
  /usr/bin/python3 "$root/tests/rig/swarm.py" seed "$dir/swarm" < "$dir/swarm/commands" > "$dir/swarm/seeder.txt" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q ready "$dir/swarm/seeder.txt" && break; sleep 0.2; done
  grep -q ready "$dir/swarm/seeder.txt" || { echo "rig: the seeder did not announce" >&2; cat "$dir/swarm/seeder.txt" >&2; exit 1; }
  echo "rig: a seeder on 127.0.0.2 shares $dir/swarm/swarm.torrent; \"echo unsolicited PORT > $dir/swarm/commands\" has a peer on 127.0.0.5 connect unasked"
fi

"$@"
