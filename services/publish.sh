#!/usr/bin/env bash
# Publishes a built package on the web site that services/write.sh configured: the .deb goes to the
# site's root under the download's name, and beside it its sidecar, the description an installed
# copy checks before it says a newer version is out:
#   sudo bash services/publish.sh build/package/tolvane_0.2.0_amd64.deb [--root /]
# The sidecar holds the package's version, the moment of publishing (milliseconds since 1970), its
# size and its SHA-256, and the program refuses a sidecar that breaks its rules, so neither is
# published unless every field would pass.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

fail() { echo "publish: $*" >&2; exit 2; }

[ $# -ge 1 ] || fail "which .deb?"
package="$1"; shift
root="/"
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || fail "$1 needs a value"
  case "$1" in
    --root) root="$2" ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done
[ -f "$package" ] || fail "no such file: $package"

{ read -r name; read -r download; read -r sidecar; } < <(
  python3 - "$here/../config/product.json" <<'PY'
import json, sys
product = json.load(open(sys.argv[1]))
update = product["servers"]["update"]
for line in (product["name"], update["download"].rsplit("/", 1)[1], update["sidecar"].rsplit("/", 1)[1]):
    print(line)
PY
)
site="${root%/}/var/www/$name/site"
[ -d "$site" ] || fail "no web site at $site: run services/write.sh first"

# The program's own limits on a sidecar.
update_limit=52428800
version="$(dpkg-deb --field "$package" Version)" || fail "$package is not a Debian package"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version $version is not three whole numbers joined by dots"
size="$(stat --format=%s "$package")"
if [ "$size" -lt 1 ] || [ "$size" -gt "$update_limit" ]; then
  fail "$size bytes: a download must be 1 to $update_limit bytes"
fi
sha256="$(sha256sum "$package" | cut -d' ' -f1)"
tick="$(date +%s%3N)"

# The download first and its sidecar second, each replaced whole: a sidecar never describes a file
# that is not there yet.
cp "$package" "$site/$download.new"
chmod 644 "$site/$download.new"
mv "$site/$download.new" "$site/$download"
printf '{"version":"%s","tick":%s,"size":%s,"sha256":"%s"}\n' "$version" "$tick" "$size" "$sha256" > "$site/$sidecar.new"
chmod 644 "$site/$sidecar.new"
mv "$site/$sidecar.new" "$site/$sidecar"
echo "publish: $name $version, $size bytes, sha256 $sha256, at $site/$download and $site/$sidecar"
