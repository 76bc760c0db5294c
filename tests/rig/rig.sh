#!/usr/bin/env bash
# The project's servers on loopback, for the connection page: runs a command (a shell by default) in a
# private network and mount namespace where
#   - /etc/hosts names the project's STUN server, the third party's STUN server and the two
#     reflectors on loopback addresses, and answers ipv4only.arpa (without DNS64 at first);
#   - the system's CA bundle also trusts a throwaway CA made for this run;
#   - nginx serves the reflectors over HTTPS, answering the caller's address as plain text
#     (ip4 on 127.0.0.4 only, ip6 on ::1 only), and the project's web site on 127.0.0.6 from the
#     folder $TOLVANE_RIG_DIR/site, noting each request in site-access.log;
#   - two coturn servers answer STUN (the project's on 127.0.0.2 and ::1, the third party's on
#     127.0.0.3 and ::3);
#   - a veth pair gives the namespace default routes through 100.64.0.1 and 2001:db8:64::1 that lead
#     nowhere, so the route probes have an answer and nothing leaves the namespace.
# The program runs unchanged inside. Needs root (unshare). By hand:
#   sudo bash tests/rig/rig.sh                      a shell in the rig; start build/tolvane from it
#   sudo bash tests/rig/rig.sh --swarm              the same with a loopback swarm: opentracker on
#                                                   127.0.0.1:6969 and a seeder on 127.0.0.2, its
#                                                   torrent at $TOLVANE_RIG_DIR/swarm/swarm.torrent
#   sudo bash tests/rig/rig.sh --installed          the same with build/ at /opt/tolvane, where the
#                                                   Debian package puts an installed copy
#   sudo bash tests/rig/rig.sh node --test tests/e2e/connection.test.mjs
# The command sees TOLVANE_RIG_DIR: hosts (edit it in place to change /etc/hosts), the coturn pid
# files stun-project.pid and stun-third.pid, and ca.pem.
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
export TOLVANE_RIG_DIR="$dir"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap finish EXIT

read -r domain third < <(python3 - "$root/config/product.json" <<'PY'
import json, sys
product = json.load(open(sys.argv[1]))
print(product["domain"], product["servers"]["stun"][1]["host"].replace("{domain}", product["domain"]))
PY
)
domain="${TOLVANE_DOMAIN:-$domain}"

# Loopback, a second IPv6 loopback address, and default routes into a veth pair that goes nowhere.
ip link set lo up
ip -6 address add ::3/128 dev lo
ip link add rig1 type veth peer name rig2
ip link set rig1 up
ip link set rig2 up
ip address add 100.64.0.2/10 dev rig1
ip -6 address add 2001:db8:64::2/64 dev rig1 nodad
ip route add default via 100.64.0.1 dev rig1
ip -6 route add default via 2001:db8:64::1 dev rig1

# Names. No name server: lookups that /etc/hosts cannot answer fail at once on loopback.
cat > "$dir/hosts" <<HOSTS
127.0.0.1 localhost
::1 localhost
127.0.0.2 stun.$domain
::1 stun.$domain
127.0.0.3 $third
::3 $third
127.0.0.4 ip4.$domain
::1 ip6.$domain
127.0.0.6 $domain
192.0.0.170 ipv4only.arpa
192.0.0.171 ipv4only.arpa
HOSTS
echo "nameserver 127.0.0.1" > "$dir/resolv.conf"
mount --bind "$dir/hosts" /etc/hosts
mount --bind "$dir/resolv.conf" /etc/resolv.conf

# A throwaway CA, trusted through the system bundle, and the reflectors' certificate from it.
(
  cd "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
    -days 2 -subj /CN=tolvane-rig-ca
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr \
    -subj "/CN=ip4.$domain"
  printf 'subjectAltName=DNS:ip4.%s,DNS:ip6.%s,DNS:%s\n' "$domain" "$domain" "$domain" > san.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out server.pem
) > "$dir/openssl.log" 2>&1
bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" "$dir/ca.pem" > "$dir/bundle.crt"
mount --bind "$dir/bundle.crt" "$bundle"

mkdir -p "$dir/nginx" "$dir/site"
cat > "$dir/nginx/nginx.conf" <<NGINX
daemon off;
master_process off;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $dir/nginx/body;
    proxy_temp_path $dir/nginx/proxy;
    fastcgi_temp_path $dir/nginx/fastcgi;
    uwsgi_temp_path $dir/nginx/uwsgi;
    scgi_temp_path $dir/nginx/scgi;
    default_type text/plain;
    ssl_certificate $dir/server.pem;
    ssl_certificate_key $dir/server.key;
    server {
        listen 127.0.0.4:443 ssl;
        server_name ip4.$domain;
        location = / { return 200 "\$remote_addr\n"; }
    }
    server {
        listen [::1]:443 ssl;
        server_name ip6.$domain;
        location = / { return 200 "\$remote_addr\n"; }
    }
    server {
        listen 127.0.0.6:443 ssl;
        server_name $domain;
        access_log $dir/site-access.log;
        root $dir/site;
    }
}
NGINX
nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" > "$dir/nginx/output.txt" 2>&1 &
pids+=($!)

stun() {
  local name="$1"; shift
  local listen=()
  for address in "$@"; do listen+=(--listening-ip "$address"); done
  turnserver -n --stun-only --no-auth --no-tls --no-dtls --no-cli --no-rfc5780 "${listen[@]}" \
    --listening-port 3478 --log-file "$dir/$name.log" --simple-log --pidfile "$dir/$name.turn.pid" \
    > "$dir/$name.output.txt" 2>&1 &
  pids+=($!)
  echo $! > "$dir/$name.pid"
}
stun stun-project 127.0.0.2 ::1
stun stun-third 127.0.0.3 ::3

# Ready when every server listens.
listening() { ss -Hln "$1" | awk -v want="$2" '$4 == want { found = 1 } END { exit !found }'; }
for _ in $(seq 100); do
  if listening -t 127.0.0.4:443 && listening -t '[::1]:443' && listening -t 127.0.0.6:443 &&
     listening -u 127.0.0.2:3478 && listening -u '[::1]:3478' &&
     listening -u 127.0.0.3:3478 && listening -u '[::3]:3478'; then
    ready=1; break
  fi
  sleep 0.1
done
if [ -z "${ready:-}" ]; then
  echo "rig: the servers did not start" >&2
  tail -n 5 "$dir"/nginx/output.txt "$dir"/nginx/error.log "$dir"/*.output.txt >&2 || true
  exit 1
fi

# An installed copy: this build where the Debian package puts the program, seen only in here.
if [ -n "$installed" ]; then
  mount -t tmpfs -o mode=755 tmpfs /opt
  mkdir /opt/tolvane
  mount --bind "$root/build" /opt/tolvane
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
