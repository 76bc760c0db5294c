#!/usr/bin/env bash
# Sets everything up, builds, and starts tolvane. With no display, it starts a virtual one (Xvfb)
# with a window manager and a session bus, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh

program=build/tolvane
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

# The first display number that no other X server holds.
number=90
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
display=":$number"
echo "start: no display found; starting a virtual one (Xvfb $display, 1280x800) with openbox."
echo "start: take a screenshot with: DISPLAY=$display import -window root shot.png"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
openbox_pid=""
trap 'kill $openbox_pid "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"
openbox >/dev/null 2>&1 &
openbox_pid=$!
dbus-run-session -- "$program" "$@"
