#!/usr/bin/env bash
# Writes the configuration of the project's servers for one Debian server that runs Debian's own
# packages (coturn, nginx, opentracker), for a domain and the server's addresses:
#   sudo bash services/write.sh --ipv4 A[,A2] --ipv6 B[,B2] [--domain NAME] [--root /]
#                               [--certificate FULLCHAIN --key PRIVATE-KEY]
# The first address of each family serves every name; the second, when given, is the STUN server's
# other address for RFC 5780 (its NAT behaviour tests). The domain defaults to the one in
# config/product.json, and must be the one the program was built for. The certificate defaults to
# certbot's for the domain; it must cover the domain and ip4., ip6., docs. and tracker. before it.
# Files go under --root (default /), and name each other under it:
#   etc/turnserver.conf, etc/default/coturn           the STUN server
#   etc/nginx/sites-available/NAME.conf                the reflectors, the web site, the help page
#   etc/opentracker/opentracker.conf, whitelist.txt    the tracker (the whitelist is kept if there),
#   etc/systemd/system/opentracker.service.d/NAME.conf and how systemd starts it
#   var/www/NAME/site, docs/help                       the pages; services/publish.sh adds the download
#   etc/NAME/records.zone                              the names to enter at the domain's DNS host
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

fail() { echo "write: $*" >&2; exit 2; }

domain=""
root="/"
ipv4=""
ipv6=""
certificate=""
key=""
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || fail "$1 needs a value"
  case "$1" in
    --domain) domain="$2" ;;
    --root) root="$2" ;;
    --ipv4) ipv4="$2" ;;
    --ipv6) ipv6="$2" ;;
    --certificate) certificate="$2" ;;
    --key) key="$2" ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done

# Name, description, default domain and the download's file names, from the one configuration.
{ read -r name; read -r description; read -r default_domain; read -r download; read -r sidecar; } < <(
  python3 - "$here/../config/product.json" <<'PY'
import json, sys
product = json.load(open(sys.argv[1]))
update = product["servers"]["update"]
for line in (product["name"], product["description"], product["domain"],
             update["download"].rsplit("/", 1)[1], update["sidecar"].rsplit("/", 1)[1]):
    print(line)
PY
)
domain="${domain:-$default_domain}"
[[ "$domain" =~ ^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$ ]] || fail "not a domain name: $domain"
[ -n "$ipv4" ] || fail "--ipv4 is needed: the server's IPv4 address (and a second for RFC 5780)"
[ -n "$ipv6" ] || fail "--ipv6 is needed: ip6.$domain must answer over IPv6"
IFS=, read -r ipv4_first ipv4_other ipv4_rest <<< "$ipv4"
IFS=, read -r ipv6_first ipv6_other ipv6_rest <<< "$ipv6"
[ -z "$ipv4_rest$ipv6_rest" ] || fail "at most two addresses of each family"
for address in $ipv4_first $ipv4_other; do
  [[ "$address" =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]] || fail "not an IPv4 address: $address"
done
for address in $ipv6_first $ipv6_other; do
  [[ "$address" =~ ^[0-9a-fA-F:.]*:[0-9a-fA-F:.]*$ ]] || fail "not an IPv6 address: $address"
done
if [ -z "$ipv4_other" ]; then
  echo "write: one IPv4 address only, so the STUN server can't answer RFC 5780's tests over IPv4" >&2
fi
certificate="${certificate:-/etc/letsencrypt/live/$domain/fullchain.pem}"
key="${key:-/etc/letsencrypt/live/$domain/privkey.pem}"
# Paths inside the files are written under the root; "/" adds nothing.
prefix="${root%/}"

tracker_text="announce over udp://tracker.$domain:443"
declare -A values=(
  [DOMAIN]="$domain" [NAME]="$name" [DESCRIPTION]="$description" [ROOT]="$prefix"
  [IPV4]="$ipv4_first" [IPV4_OTHER]="$ipv4_other" [IPV6]="$ipv6_first" [IPV6_OTHER]="$ipv6_other"
  [CERTIFICATE]="$certificate" [KEY]="$key" [DOWNLOAD]="$download" [SIDECAR]="$sidecar"
  [TRACKER_FAILURE]="d14:failure reason${#tracker_text}:${tracker_text}e"
)

# A template with every @NAME@ filled in; a line that names a value not given is left out (the
# STUN server's second addresses).
render() {
  local template="$1" out="$2" line placeholder keep
  mkdir -p "$(dirname "$out")"
  while IFS= read -r line || [ -n "$line" ]; do
    keep=1
    for placeholder in "${!values[@]}"; do
      if [[ "$line" == *"@$placeholder@"* ]]; then
        [ -n "${values[$placeholder]}" ] || { keep=""; break; }
        line="${line//@$placeholder@/${values[$placeholder]}}"
      fi
    done
    [ -z "$keep" ] || printf '%s\n' "$line"
  done < "$template" > "$out.new"
  mv "$out.new" "$out"
  echo "write: $out"
}

render "$here/coturn/turnserver.conf.in" "$prefix/etc/turnserver.conf"
# Debian's coturn starts only when told it may.
mkdir -p "$prefix/etc/default"
echo "TURNSERVER_ENABLED=1" > "$prefix/etc/default/coturn"
render "$here/nginx/tolvane.conf.in" "$prefix/etc/nginx/sites-available/$name.conf"
render "$here/opentracker/opentracker.conf.in" "$prefix/etc/opentracker/opentracker.conf"
[ -e "$prefix/etc/opentracker/whitelist.txt" ] || : > "$prefix/etc/opentracker/whitelist.txt"
mkdir -p "$prefix/etc/systemd/system/opentracker.service.d"
cp "$here/opentracker/service.conf" "$prefix/etc/systemd/system/opentracker.service.d/$name.conf"
echo "write: $prefix/etc/systemd/system/opentracker.service.d/$name.conf"
render "$here/site/index.html.in" "$prefix/var/www/$name/site/index.html"
render "$here/docs/help/index.html.in" "$prefix/var/www/$name/docs/help/index.html"
mkdir -p "$prefix/var/log/nginx"

records="$prefix/etc/$name/records.zone"
mkdir -p "$(dirname "$records")"
{
  echo "; The names of the project's servers, for the DNS host of $domain."
  for host in "$domain." "stun.$domain." "docs.$domain."; do
    echo "$host 3600 IN A $ipv4_first"
    echo "$host 3600 IN AAAA $ipv6_first"
  done
  echo "ip4.$domain. 3600 IN A $ipv4_first"
  # Debian's opentracker answers over IPv4 only.
  echo "tracker.$domain. 3600 IN A $ipv4_first"
  echo "ip6.$domain. 3600 IN AAAA $ipv6_first"
} > "$records"
echo "write: $records"
