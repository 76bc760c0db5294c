#!/usr/bin/env bash
# Starts the installed program the way a desktop's menu does, on a virtual display with a fresh HOME,
# and takes two screenshots: the system's application chooser listing the menu entry for torrent
# files, and the window the entry opened. Run after installing the package:
#   bash packaging/try-installed.sh [folder for the screenshots]
set -euo pipefail
shots=$(realpath -m "${1:-/tmp/tolvane-installed}")
mkdir -p "$shots"
entry=/usr/share/applications/tolvane.desktop
[ -f "$entry" ] || { echo "no $entry: install the package first"; exit 1; }

work=$(mktemp -d /tmp/tolvane-installed-XXXXXX)
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime LANG=C.UTF-8 NO_AT_BRIDGE=1
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null & pids+=($!)
read -r number < "$work/display"
export DISPLAY=:$number
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
pids+=("$(echo "$bus" | sed -n 2p)")
openbox >/dev/null 2>&1 & pids+=($!)
sleep 1

# The menu entry as the desktop knows it: GTK's chooser of applications for torrent files.
/usr/bin/python3 - >/dev/null 2>&1 <<'PY' & pids+=($!)
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
dialog = Gtk.AppChooserDialog.new_for_content_type(None, 0, "application/x-bittorrent")
dialog.set_default_size(520, 480)
dialog.get_widget().set_show_all(True)
dialog.show_all()
Gtk.main()
PY
xdotool search --sync --onlyvisible --name "." >/dev/null
sleep 2
import -window root "$shots/menu-entry.png"
kill "${pids[-1]}"

# Started from the entry, as a click in the menu does.
gio launch "$entry"
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^tolvane$' | head -1)
sleep 4
import -window root "$shots/window.png"
pid=$(xdotool getwindowpid "$window")
echo "the entry started $(readlink /proc/"$pid"/exe), pid $pid"
kill "$pid"
timeout 20 tail --pid="$pid" -f /dev/null
echo "its data folder: $(ls -d "$HOME"/.local/share/*tolvane*)"
echo "screenshots: $shots/menu-entry.png $shots/window.png"
