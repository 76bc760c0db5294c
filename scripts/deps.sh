#!/usr/bin/env bash
# Installs every package that building, running and testing tolvane needs on Debian 12.
# Safe to run again: apt-get and npm ci skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(
  cmake g++ make pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libglib2.0-dev-bin
  nlohmann-json3-dev libtorrent-rasterbar-dev libcurl4-openssl-dev libssl-dev libminiupnpc-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm
)
run_packages=(xvfb xauth openbox dbus)
# For scripts/package.sh: the icons drawn from the mark, dependencies read from the binaries, lintian.
package_packages=(librsvg2-bin dpkg-dev lintian appstream)
test_packages=(
  xdotool wmctrl x11-utils imagemagick webkit2gtk-driver weston
  coturn nginx-light libnginx-mod-http-echo opentracker python3-libtorrent
  nftables tayga unbound miniupnpd-nftables
  transmission-daemon aria2 python3-gi gir1.2-gtk-3.0
  clang libclang-rt-14-dev iproute2 util-linux procps curl openssl
  desktop-file-utils shared-mime-info xdg-utils locales
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${build_packages[@]}" "${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # A machine image may already carry a newer node than Debian's; keep it.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    filtered=(); for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
    missing=("${filtered[@]}")
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The services are started by the tests themselves, never by the system.
  for svc in nginx coturn opentracker unbound tayga miniupnpd transmission-daemon; do
    as_root systemctl disable --now "$svc" >/dev/null 2>&1 || true
    as_root service "$svc" stop >/dev/null 2>&1 || true
  done
fi

if [ -f package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
