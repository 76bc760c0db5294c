#!/usr/bin/env bash
# A zoo of real networks for the connection page: network namespaces joined by veth pairs, with the
# program's machine behind one or two routers that do NAT with nftables, and an "internet" namespace
# where the project's servers run from the files services/write.sh writes (as tests/rig/rig.sh runs
# them), beside a third party's STUN server and a name server (unbound) that answers for them all
# and for ipv4only.arpa. Runs a command (a shell by default) on the machine, in one network:
#   sudo bash tests/rig/zoo.sh [--installed] NETWORK [command ...]
#     home         a home router: masquerade, which keeps the port when it can
#     cone         a home router that lets anyone in to a port the machine sent from (endpoint-
#                  independent filtering) and turns back what the machine sends to its outside address
#     restricted   a home router that lets in only addresses the machine sent to (address-dependent)
#     random       a NAT that gives every destination its own port (masquerade fully-random)
#     carrier      a carrier's NAT with a shared address (100.64.0.0/10) on the machine itself
#     double       a home router behind a carrier's NAT: the machine sees only a private address
#     udp-blocked  a home router that lets out no UDP but DNS, while HTTPS goes through
#     ipv6         IPv4 through a home router, and IPv6 with a global address and no NAT
#     nat66        IPv4 through a home router, and IPv6 from a unique local address behind NAT66
#     nat64        IPv6 only: NAT64 (tayga) and DNS64 (unbound) at the router
# --installed puts the build under test (TOLVANE_PROGRAM's folder, else build/) at /opt/tolvane, where
# the Debian package puts an installed copy, seen only in the zoo.
# Addresses are never real targets: 198.18.0.0/15 is the public IPv4, 3fff::/20 the global IPv6, and
# the insides are private, shared or unique local. Nothing is routed out of the namespaces, which are
# named inside a mount namespace of the zoo's own and end with it.
# Each router's links are wan (toward the internet) and lan (toward the machine, or the home router
# behind a carrier), and its NAT an nftables table "nat": the place for a daemon that speaks for the
# router, such as the miniupnpd every home router runs (ext_ifname=wan, listening_ip=lan), and for
# other rules between checks.
# The project's STUN server answers RFC 5780's tests from 198.18.0.11 and 3fff:0:0:1::11.
# The command sees TOLVANE_ZOO_NETWORK, and TOLVANE_ZOO_DIR: the servers' logs, the files of
# services/ under server/, the coturn pid files, and run, which runs a command in a namespace of the
# zoo (internet, carrier, router, machine), as in "$TOLVANE_ZOO_DIR/run router nft list ruleset".
# TOLVANE_ZOO_TRACE=1 traces the setup.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "zoo: needs root for its namespaces" >&2; exit 2; }
  exec unshare --mount --propagation private -- bash ${TOLVANE_ZOO_TRACE:+-x} "$0" --inside "$@"
fi
shift
installed=""
if [ "${1:-}" = --installed ]; then installed=1; shift; fi
[ $# -gt 0 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
network="$1"; shift
[ $# -gt 0 ] || set -- bash
case "$network" in
  home|cone|restricted|random|carrier|double|udp-blocked|ipv6|nat66|nat64) ;;
  *) echo "zoo: no network $network" >&2; exit 2 ;;
esac

dir="$(mktemp -d /tmp/tolvane-zoo-XXXXXX)"
chmod 711 "$dir"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap finish EXIT

# Namespace names and their /etc files (ip netns exec puts /etc/netns/NAME/* over /etc) live only in
# this mount namespace.
mount -t tmpfs -o mode=755 tmpfs /run/netns 2>/dev/null || { mkdir -p /run/netns && mount -t tmpfs -o mode=755 tmpfs /run/netns; }
mkdir -p /etc/netns
mount -t tmpfs -o mode=755 tmpfs /etc/netns
at() { local where="$1"; shift; ip netns exec "$where" "$@"; }
cat > "$dir/run" <<RUN
#!/bin/sh
# Runs a command in one of the zoo's namespaces.
where="\$1"; shift
exec ip netns exec "\$where" "\$@"
RUN
chmod 755 "$dir/run"

namespace() {
  ip netns add "$1"
  # Addresses are usable at once: no duplicate address detection on links the zoo alone made.
  at "$1" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0
  at "$1" ip link set lo up
}
router() {
  namespace "$1"
  at "$1" sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1
}
# A veth pair: the first end in the first namespace, the second in the second, both up.
link() {
  ip link add "$2" netns "$1" type veth peer name "$4" netns "$3"
  at "$1" ip link set "$2" up
  at "$3" ip link set "$4" up
}

source "$root/tests/rig/servers.sh"
read_product

# The internet: the servers on addresses of their own (on its loopback, which answers for them on
# every link), and a link to the first router's public side.
namespace internet
for address in 198.18.0.10 198.18.0.11 198.18.0.20 198.18.0.53; do at internet ip address add "$address/32" dev lo; done
for address in 3fff:0:0:1::10 3fff:0:0:1::11 3fff:0:0:1::20 3fff:0:0:1::53; do at internet ip -6 address add "$address/128" dev lo; done

make_certificates
write_services 198.18.0.10,198.18.0.11 3fff:0:0:1::10,3fff:0:0:1::11
place=(ip netns exec internet)
start_services
start_third_stun 198.18.0.20 3fff:0:0:1::20

# The name server: the services' DNS records, the third party's, and ipv4only.arpa (RFC 7050), and
# nothing else, so no lookup ever leaves.
{
  cat <<UNBOUND
server:
  interface: 198.18.0.53
  interface: 3fff:0:0:1::53
  access-control: 0.0.0.0/0 allow
  access-control: ::/0 allow
  do-daemonize: no
  username: ""
  chroot: ""
  pidfile: ""
  logfile: ""
  use-syslog: no
  module-config: "iterator"
  local-zone: "." static
  local-zone: "$domain." static
  local-zone: "$third." static
  local-zone: "ipv4only.arpa." static
  local-data: "$third. 3600 IN A 198.18.0.20"
  local-data: "$third. 3600 IN AAAA 3fff:0:0:1::20"
  local-data: "ipv4only.arpa. 3600 IN A 192.0.0.170"
  local-data: "ipv4only.arpa. 3600 IN A 192.0.0.171"
UNBOUND
  grep -v '^;' "$records" | sed 's/.*/  local-data: "&"/'
} > "$dir/names.conf"
ip netns exec internet unbound -c "$dir/names.conf" > "$dir/names.txt" 2>&1 &
pids+=($!)

# The machine's side of its network: its link is eth0, as on a real one.
machine() {
  namespace machine
  mkdir -p /etc/netns/machine
  printf '127.0.0.1 localhost\n::1 localhost\n' > /etc/netns/machine/hosts
  link machine eth0 "$1" lan
}
# A public side on the internet's link: 198.18.1.2 and 3fff:0:0:100::2.
public() {
  link internet isp "$1" wan
  at internet ip address add 198.18.1.1/24 dev isp
  at internet ip -6 address add 3fff:0:0:100::1/64 dev isp
  at "$1" ip address add 198.18.1.2/24 dev wan
  at "$1" ip -6 address add 3fff:0:0:100::2/64 dev wan
  at "$1" ip route add default via 198.18.1.1
  at "$1" ip -6 route add default via 3fff:0:0:100::1
}
masquerade() {
  local where="$1" family="$2" how="${3:-}"
  at "$where" nft -f - <<NFT
table $family nat {
  chain postrouting {
    type nat hook postrouting priority srcnat;
    oifname "wan" masquerade $how
  }
}
NFT
}
# A home network on the router: 192.168.1.0/24, the machine at .10.
home_lan() {
  at router ip address add 192.168.1.1/24 dev lan
  at machine ip address add 192.168.1.10/24 dev eth0
  at machine ip route add default via 192.168.1.1
}
# IPv6 on the router's LAN from this /64: the router at ::1 and fe80::1, the machine at ::10, and the
# machine's default route through the router's link-local address, as router advertisements give it.
lan6() {
  at router ip -6 address add "$1::1/64" dev lan
  at router ip -6 address add fe80::1/64 dev lan
  at machine ip -6 address add "$1::10/64" dev eth0
  at machine ip -6 route add default via fe80::1 dev eth0
}
names() { printf 'nameserver %s\n' "$@" > /etc/netns/machine/resolv.conf; }
# The global /64 that the internet routes to the router.
routed6() { at internet ip -6 route add 3fff:0:0:200::/64 via 3fff:0:0:100::2; }

case "$network" in
  home|cone|restricted|random|udp-blocked|ipv6|nat66)
    router router
    public router
    machine router
    home_lan
    case "$network" in
      random) masquerade router ip fully-random ;;
      *) masquerade router ip ;;
    esac
    names 198.18.0.53
    ;;
esac
case "$network" in
  cone)
    # What comes to the outside address on a port the machine may send from goes to the machine,
    # whoever sends it, and so does what the machine sends there itself, from the router's address. The
    # router's own ports are kept apart, so that what answers the router still reaches it.
    at router sysctl -qw net.ipv4.ip_local_port_range="61000 65535"
    at router nft -f - <<NFT
table ip nat {
  chain prerouting {
    type nat hook prerouting priority dstnat;
    ip daddr 198.18.1.2 udp dport 1024-60999 dnat to 192.168.1.10
  }
  chain postrouting {
    iifname "lan" oifname "lan" masquerade
  }
}
NFT
    ;;
  restricted)
    # The router remembers each address and port the machine sent to, and lets in what comes from
    # that address to that port, from any of its ports.
    at router nft -f - <<NFT
table ip nat {
  set contacted {
    type ipv4_addr . inet_service
    flags dynamic, timeout
    timeout 5m
  }
  chain remember {
    type filter hook forward priority filter;
    oifname "wan" meta l4proto udp add @contacted { ip daddr . udp sport }
  }
  chain prerouting {
    type nat hook prerouting priority dstnat;
    iifname "wan" ip saddr . udp dport @contacted dnat to 192.168.1.10
  }
}
NFT
    ;;
  udp-blocked)
    # Replies to what went out come back; new UDP goes out only to a name server.
    at router nft -f - <<NFT
table inet filter {
  chain forward {
    type filter hook forward priority filter;
    ct state established,related accept
    meta l4proto udp udp dport != 53 drop
  }
}
NFT
    ;;
  ipv6)
    lan6 3fff:0:0:200
    routed6
    names 198.18.0.53 3fff:0:0:1::53
    ;;
  nat66)
    lan6 fd00:0:0:1
    masquerade router ip6
    names 198.18.0.53 3fff:0:0:1::53
    ;;
  carrier)
    router router
    public router
    machine router
    at router ip address add 100.64.0.1/10 dev lan
    at machine ip address add 100.64.0.10/10 dev eth0
    at machine ip route add default via 100.64.0.1
    masquerade router ip
    names 198.18.0.53
    ;;
  double)
    router carrier
    public carrier
    router router
    link carrier lan router wan
    at carrier ip address add 100.64.0.1/10 dev lan
    at router ip address add 100.64.0.10/10 dev wan
    at router ip route add default via 100.64.0.1
    masquerade carrier ip
    machine router
    home_lan
    masquerade router ip
    names 198.18.0.53
    ;;
  nat64)
    router router
    public router
    machine router
    lan6 3fff:0:0:200
    routed6
    # NAT64: tayga turns IPv6 for 3fff:64::/48 into IPv4 from its pool, which leaves masqueraded. A
    # prefix of the network's own: the well-known 64:ff9b::/96 must not carry addresses that are not
    # global, such as the zoo's 198.18.0.0/15, and tayga keeps to that. A /48 puts the IPv4 address
    # around the reserved byte 8 (RFC 6052), which a /96 never does.
    cat > "$dir/tayga.conf" <<TAYGA
tun-device nat64
ipv4-addr 192.168.255.1
prefix 3fff:64::/48
dynamic-pool 192.168.255.0/24
data-dir $dir/tayga
TAYGA
    mkdir -p "$dir/tayga"
    at router tayga --config "$dir/tayga.conf" --mktun > "$dir/tayga.txt" 2>&1
    at router ip link set nat64 up
    at router ip route add 192.168.255.0/24 dev nat64
    at router ip -6 route add 3fff:64::/48 dev nat64
    masquerade router ip
    place=(ip netns exec router)
    "${place[@]}" tayga --config "$dir/tayga.conf" --nodetach >> "$dir/tayga.txt" 2>&1 &
    pids+=($!)
    # DNS64 on the router: AAAA made up from the A records of names that have no AAAA of their own.
    cat > "$dir/dns64.conf" <<UNBOUND
server:
  interface: 3fff:0:0:200::1
  access-control: ::/0 allow
  do-daemonize: no
  username: ""
  chroot: ""
  pidfile: ""
  logfile: ""
  use-syslog: no
  module-config: "dns64 iterator"
  dns64-prefix: 3fff:64::/48
forward-zone:
  name: "."
  forward-addr: 3fff:0:0:1::53
UNBOUND
    "${place[@]}" unbound -c "$dir/dns64.conf" > "$dir/dns64.txt" 2>&1 &
    pids+=($!)
    names 3fff:0:0:200::1
    ;;
esac

place=(ip netns exec internet)
wait_listening "-t 198.18.0.10:443" "-t [3fff:0:0:1::10]:443" "-u 198.18.0.10:3478" "-u 198.18.0.11:3479" \
  "-u [3fff:0:0:1::10]:3478" "-u 198.18.0.20:3478" "-u [3fff:0:0:1::20]:3478" "-u 198.18.0.10:443" \
  "-u 198.18.0.53:53" "-u [3fff:0:0:1::53]:53"
if [ "$network" = nat64 ]; then
  place=(ip netns exec router)
  wait_listening "-u [3fff:0:0:200::1]:53"
fi

# The home router speaks for itself by UPnP IGD and NAT-PMP/PCP: Debian's miniupnpd, which takes no
# reserved address for its outside one, and holds 198.18.0.0/15 reserved. So a router whose outside
# address is there learns the public one by STUN from the project's server, as miniupnpd can; behind
# the carrier's NAT it runs as shipped and answers, as such routers do, that it has none.
upnp_router() {
  cat > "$dir/miniupnpd.conf" <<CONF
ext_ifname=wan
listening_ip=lan
port=5000
enable_natpmp=yes
enable_upnp=yes
secure_mode=yes
system_uptime=yes
uuid=4d696e69-5550-6e50-0000-7a6f6f000001
$(printf '%s\n' "$@")
allow 1024-65535 192.168.1.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  ip netns exec router miniupnpd -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" -d > "$dir/miniupnpd.txt" 2>&1 &
  pids+=($!)
  place=(ip netns exec router)
  wait_listening "-t *%lan:5000" "-u 192.168.1.1:5351"
}
case "$network" in
  home|cone|restricted|random|udp-blocked|ipv6|nat66) upnp_router ext_perform_stun=yes ext_stun_host=198.18.0.10 ;;
  double) upnp_router ;;
esac

if [ -n "$installed" ]; then
  mount -t tmpfs -o mode=755 tmpfs /opt
  mkdir /opt/tolvane
  mount --bind "$(dirname "${TOLVANE_PROGRAM:-$root/build/tolvane}")" /opt/tolvane
fi

export TOLVANE_ZOO_DIR="$dir" TOLVANE_ZOO_NETWORK="$network"
at machine "$@"
