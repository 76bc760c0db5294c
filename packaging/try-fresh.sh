#!/usr/bin/env bash
# Tries the package on a freshly made Debian 12 root, as a new user of a new machine would meet it:
# installs it with apt into a minimal bookworm (nothing else on it), checks the files and libraries,
# starts it from an application menu on a virtual display with a fresh HOME and only loopback to talk
# to, takes screenshots of the menu entry and of the window, and removes it again. As root:
#   bash packaging/try-fresh.sh [folder for the screenshots]
# The bare root is kept in /var/tmp/tolvane-fresh (set TRY_FRESH_CACHE to move it; delete it to start
# over); each run works on a copy of it, so every run is a first install. Needs the Debian mirror.
# Whatever it starts ends with it, also when it fails or is stopped with Ctrl-C or SIGTERM.
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "run as root: it makes a Debian root and mounts into it"; exit 1; }

# Every mount lives in a mount namespace of this run's own, so none can outlive it on the machine.
if [ "${1:-}" != --in-own-namespace ]; then
  missing=()
  for tool in unshare:util-linux debootstrap:debootstrap Xvfb:xvfb xdotool:xdotool import:imagemagick \
              xprop:x11-utils ip:iproute2 ps:procps; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  exec unshare --mount --propagation private bash "$0" --in-own-namespace "$@"
fi
shift
repo=$(cd "$(dirname "$0")/.." && pwd)
shots=$(realpath -m "${1:-/tmp/tolvane-fresh}")
cache=${TRY_FRESH_CACHE:-/var/tmp/tolvane-fresh}
mirror=http://deb.debian.org/debian

deb=$(ls "$repo"/build/package/tolvane_*_amd64.deb 2>/dev/null | tail -1)
[ -n "$deb" ] || { echo "no package: run scripts/package.sh first"; exit 1; }
mkdir -p "$shots" "$cache/archives/partial"
step() { printf '\n== %s\n' "$*"; }
fail() { echo "FAILED: $*"; exit 1; }

# Everything the run starts ends with it, however it ends (a failure, Ctrl-C, SIGTERM): the session's
# programs outlive their parents (a bus, a script waiting for a file), and what runs in the Debian
# root must end before the root is taken away.
root=""
network=""
# The pids of this run's processes that still run: those below this script (this listing's own left
# out), those in the session's network namespace, where whatever lost its parent still is, and those
# whose root is the Debian root (apt and what it runs).
ours() {
  local listing=$BASHPID
  {
    ps -e -o pid=,ppid=,stat=,netns= | awk -v top=$$ -v listing="$listing" -v network="${network:-none}" '
      $3 !~ /^Z/ { parent[$1] = $2; net[$1] = $4 }
      END { for (p in parent) {
        if (p == top) continue
        if (net[p] == network) { print p; continue }
        q = p; while (q != "" && q != listing && q != top && q > 1) q = parent[q]
        if (q == top) print p } }'
    [ -z "$root" ] || find /proc -mindepth 2 -maxdepth 2 -name root \( -lname "$root" -o -lname "$root/*" \) \
      2>/dev/null | cut -d / -f 3
  } | sort -un | xargs
}
# Asks them to end, then makes them; says what it ended and whether anything stayed.
end_ours() {
  local left signal
  for signal in TERM KILL; do
    left=$(ours)
    [ -n "$left" ] || return 0
    echo "ending with SIG$signal what the run still runs: $(ps -o pid=,comm= -p "${left// /,}" | xargs)"
    kill -s "$signal" $left 2>/dev/null
    for _ in $(seq 50); do
      [ -n "$(ours)" ] || return 0
      sleep 0.2
    done
  done
  left=$(ours)
  [ -z "$left" ] || { echo "still running after SIGKILL: $left"; return 1; }
}
# Where the run was started from writes its output: a signal can stop it in a command whose output
# goes to a log, and the clean-up must still be seen.
exec {run_out}>&1 {run_err}>&2
cleanup() {
  local status=$?
  # Another Ctrl-C must not cut the clean-up short and leave processes and mounts behind.
  trap '' INT TERM HUP
  set +e
  exec 1>&"$run_out" 2>&"$run_err"
  if [ -z "$network" ] && [ -n "${session:-}" ]; then
    # The session's network, if it got as far as making one.
    network=$(stat -L -c %i "/proc/$session/ns/net" 2>/dev/null)
    [ "$network" != "$(stat -L -c %i /proc/self/ns/net)" ] || network=""
  fi
  # Reaped once they are gone; a process that outlived SIGKILL would make wait hang.
  if end_ours; then wait 2>/dev/null; else status=1; fi
  [ -n "$root" ] || exit "$status"
  umount -R "$root" 2>/dev/null
  if grep -q " ${root}[ /]" /proc/self/mountinfo; then
    echo "still mounted under $root, left in place"
    status=1
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap cleanup EXIT
# Without this, a command that handles Ctrl-C itself and ends well would let the run go on.
trap 'exit 130' INT

# 1. The bare root, made once and kept.
base=$cache/bookworm-minbase
if [ ! -d "$base" ]; then
  step "debootstrap --variant=minbase bookworm"
  rm -rf --one-file-system "$base.partial"
  started=$SECONDS
  debootstrap --variant=minbase bookworm "$base.partial" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -20 "$cache/debootstrap.log"; fail "debootstrap"; }
  mv "$base.partial" "$base"
  echo "made $base in $((SECONDS - started)) s"
fi

root=$(mktemp -d "$cache/root-XXXXXX")
step "copy of the bare root: $root"
cp -a "$base/." "$root/"
# A mount point of its own, so one umount -R takes every mount below it away again.
mount --bind "$root" "$root"

# What a running system gives a program: its own /proc, the devices, /sys, a /run and a /tmp.
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# As in any chroot, packages set up their services without starting them: a daemon started here would
# outlive the run.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d" && chmod 755 "$root/usr/sbin/policy-rc.d"
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# 2. The package, installed as a user would, and what it put where.
step "apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
before=$(in_root dpkg-query -W -f '${Package}\n' | wc -l)
started=$SECONDS
# Downloads are kept in the cache too (apt would delete them), so a second run fetches nothing.
in_root sh -c "cd /tmp && apt-get update -qq &&
  apt install -y -o APT::Keep-Downloaded-Packages=true ./$(basename "$deb")" >"$shots/apt-install.log" 2>&1 ||
  { tail -30 "$shots/apt-install.log"; fail "apt install"; }
echo "installed in $((SECONDS - started)) s: tolvane and $(($(in_root dpkg-query -W -f '${Package}\n' | wc -l) - before - 1)) other packages"

step "files and libraries"
[ -x "$root/opt/tolvane/tolvane" ] || fail "no /opt/tolvane/tolvane"
[ -d "$root/opt/tolvane/tolvane-engine" ] || fail "no /opt/tolvane/tolvane-engine/"
on_path=$(in_root sh -c 'command -v tolvane') || fail "tolvane is not on PATH"
echo "tolvane on PATH: $on_path -> $(readlink "$root$on_path")"
for program in /opt/tolvane/tolvane /opt/tolvane/tolvane-engine/tolvane-engine; do
  if in_root ldd "$program" | grep 'not found'; then fail "$program lacks libraries"; fi
  echo "$program: $(in_root ldd "$program" | wc -l) libraries, none missing"
done

# 3. A desktop: a display (the machine's Xvfb, its socket shared into the root), and in the root a
# window manager and an application menu, the only things added besides the package.
step "desktop: openbox and rofi"
in_root apt-get install -y -qq --no-install-recommends openbox rofi >"$shots/apt-desktop.log" 2>&1 ||
  { tail -30 "$shots/apt-desktop.log"; fail "apt-get install openbox rofi"; }
mkfifo "$root/tmp/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/tmp/display" 2>/dev/null &
read -r number <"$root/tmp/display"
export DISPLAY=:$number
mkdir -p "$root/tmp/.X11-unix" && touch "$root/tmp/.X11-unix/X$number"
mount --bind "/tmp/.X11-unix/X$number" "$root/tmp/.X11-unix/X$number"
in_root useradd --create-home --shell /bin/bash --uid 1000 desk
user_home=/home/desk
install -d -m 700 -o 1000 -g 1000 "$root/run/user/1000"

# The session runs in a network namespace with only loopback up, and in a mount namespace whose root
# is the Debian root itself (pivot_root, not chroot, so the web engine's sandbox can make its own
# namespaces as it does on a real machine). Like a desktop session it has its own bus and a window
# manager; it shows the menu when asked, later starts the command on PATH as a terminal would, and
# ends when asked.
cat >"$root/tmp/session.sh" <<'EOF'
#!/bin/sh
openbox >/tmp/openbox.log 2>&1 &
echo $! >/tmp/openbox.pid
cat /proc/net/dev >/tmp/interfaces
wait_for() { while [ ! -e "/tmp/$1" ]; do sleep 0.2; done; }
wait_for show-menu
rofi -show drun -show-icons -drun-display-format '{name}' >/tmp/menu.log 2>&1
wait_for run-command
tolvane >/tmp/command.log 2>&1 &
wait_for end
EOF
chmod 755 "$root/tmp/session.sh"
mkdir -p "$root/.host"
unshare --net --mount --propagation private bash -c '
  set -e
  ip link set lo up
  mount --rbind "$1" "$1"
  cd "$1"
  pivot_root . .host
  exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin sh -c "umount -l /.host && exec \"\$@\"" sh \
    runuser -u desk -- /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$2" USER=desk \
      LOGNAME=desk SHELL=/bin/bash LANG=C.UTF-8 DISPLAY="$3" XDG_RUNTIME_DIR=/run/user/1000 \
      XDG_SESSION_TYPE=x11 dbus-run-session -- /tmp/session.sh' \
  session "$root" "$user_home" "$DISPLAY" >"$shots/session.log" 2>&1 &
session=$!
for _ in $(seq 50); do [ -s "$root/tmp/openbox.pid" ] && break; sleep 0.2; done
[ -s "$root/tmp/openbox.pid" ] || fail "the session did not start: $(cat "$shots/session.log")"
openbox=$(cat "$root/tmp/openbox.pid")
network=$(stat -L -c %i "/proc/$openbox/ns/net")
echo "the session's network (net:[$network]) has these interfaces: $(awk 'NR > 2 { sub(":", "", $1); print $1 }' "$root/tmp/interfaces" | xargs)"
in_network() { ps -e -o pid=,netns= | awk -v network="$network" '$2 == network { print $1 }' | xargs; }
sleep 1

# The program and every process below it, as "pid name".
tree() { ps -e -o pid=,ppid=,comm= | awk -v top="$1" '
  { parent[$1] = $2; name[$1] = $3 }
  END { for (p in parent) { q = p; while (q != "" && q != top && q > 1) q = parent[q]; if (q == top) print p, name[p] } }'; }
# Waits for the window, checks the processes behind it and leaves the program's pid in $program.
shown() {
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^tolvane$' | head -1) || fail "no window titled tolvane"
  program=$(xdotool getwindowpid "$window")
  echo "window $window, process $program: $(readlink "/proc/$program/exe")"
  sleep 6
  tree "$program" | sort -n >"$shots/processes-$1.txt"
  awk '{ print $2 }' "$shots/processes-$1.txt" | sort | uniq -c
  for name in tolvane WebKitWebProces WebKitNetworkPr tolvane-engine; do
    grep -q " $name\$" "$shots/processes-$1.txt" || fail "no $name process under the program"
  done
}
quit() {
  kill "$program"
  timeout 20 tail --pid="$program" -f /dev/null || fail "the program did not quit"
  # Its web processes end when they find the program gone, a moment later on a busy machine; the
  # end-to-end tests give them ten seconds too.
  for _ in $(seq 50); do
    left=$(awk '{ print $1 }' "$shots/processes-$1.txt" | while read -r pid; do [ ! -d "/proc/$pid" ] || echo "$pid"; done | xargs)
    [ -n "$left" ] || break
    sleep 0.2
  done
  [ -z "$left" ] || fail "processes left behind: $left"
  echo "quit: all $(wc -l <"$shots/processes-$1.txt") processes of the program ended"
}

step "the menu"
touch "$root/tmp/show-menu"
timeout 20 xdotool search --sync --onlyvisible --class rofi >/dev/null || fail "no menu shown"
sleep 1
xdotool type --delay 80 tolvane
sleep 1
import -window root "$shots/menu-entry.png"
echo "menu shot: $shots/menu-entry.png"
xdotool key Return

step "the window the menu entry opened"
shown menu
import -window root "$shots/window.png"
colours=$(import -window "$window" -format '%k' info:)
echo "window shot: $shots/window.png ($colours colours in the window)"
[ "$colours" -gt 50 ] || fail "the window looks blank"
# Taken whole before it is looked at: a reader that stops at the first match would end xprop with
# SIGPIPE halfway through the pictures, which pipefail reports as no icon.
icon=$(xprop -id "$window" _NET_WM_ICON) || fail "could not read the window's properties"
sizes=$(grep -o 'Icon ([0-9]* x [0-9]*)' <<<"$icon" | tr -d 'Icon() ' | paste -sd ' ') || true
[ -n "$sizes" ] || fail "the window has no icon of its own"
echo "the window carries the program's icon (_NET_WM_ICON, $sizes)"
quit menu
# Started by the menu, it writes into the menu's output.
cp "$root/tmp/menu.log" "$shots/output-menu.log"

# The user turns the log on by hand in the settings file the first start wrote, and starts the
# command on PATH.
step "tolvane from PATH, with its log on"
data=$root$user_home/.local/share/example.tolvane.tolvane
sed -i '/^\[log\]/,/^\[/ s/^record = false/record = true/' "$data/tolvane.toml"
sed -n '/^\[log\]/,/^\[/ p' "$data/tolvane.toml" | grep -q '^record = true' || fail "no [log] record in tolvane.toml"
touch "$root/tmp/run-command"
shown command
# The bar asks to open torrent files and links with tolvane: "Yes" has it set the desktop's defaults
# with the desktop's own tools (xdg-mime, update-mime-database). The button sits at the bar's right
# end, 131 by 50 pixels in from the window's top right corner at the fresh window's size.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH - 131)) 50 click 1
log=$(ls "$root$user_home"/tolvane-logs/*.log)
# Each claim runs the desktop's tools, a second or more apiece on a busy machine; the bar goes down
# once they are done.
for _ in $(seq 150); do grep -q 'associations: bar down' "$log" && break; sleep 0.2; done
import -window root "$shots/window-after-yes.png"
grep 'associations: ' "$log" | tail -n +4
[ "$(grep -c 'associations: claimed ' "$log")" = 4 ] || fail "the four kinds were not claimed"
grep -q 'associations: bar down' "$log" || fail "the bar stayed up"
for type in application/x-bittorrent x-scheme-handler/magnet; do
  default=$(chroot "$root" runuser -u desk -- env -i HOME="$user_home" PATH=/usr/bin:/bin xdg-mime query default "$type")
  echo "the desktop opens $type with $default"
  [ "$default" = tolvane.desktop ] || fail "the desktop does not open $type with tolvane"
done
quit command
cp "$root/tmp/command.log" "$shots/output-command.log"
rm -rf "$shots/tolvane-logs" && cp -r "$root$user_home/tolvane-logs" "$shots/"

step "end of the session"
kill "$openbox"
touch "$root/tmp/end"
timeout 20 tail --pid="$session" -f /dev/null || fail "the session did not end"
left=$(in_network)
[ -z "$left" ] || fail "processes left in the session's network: $left"
echo "no process left in the session's network"

# 5. Removal takes the program and keeps what the user made.
step "apt remove -y tolvane"
in_root apt remove -y tolvane >"$shots/apt-remove.log" 2>&1 || { tail -20 "$shots/apt-remove.log"; fail "apt remove"; }
for gone in /opt/tolvane /usr/bin/tolvane /usr/share/applications/tolvane.desktop; do
  if [ -e "$root$gone" ] || [ -L "$root$gone" ]; then fail "$gone is still there"; fi
done
echo "gone: /opt/tolvane /usr/bin/tolvane and the menu entry"
for kept in "$data" "$data/tolvane.toml" "$root$user_home/tolvane-logs"; do
  [ -e "$kept" ] || fail "${kept#"$root"} is gone"
done
echo "kept: $(cd "$root$user_home" && find .local/share/example.tolvane.tolvane tolvane-logs -maxdepth 1 -printf '%p ')"
started_in_root=$(for process in /proc/[0-9]*; do
  [[ "$(readlink "$process/root" 2>/dev/null)" != "$root"* ]] || echo "${process#/proc/}"; done | xargs)
[ -z "$started_in_root" ] || fail "processes still running in the root: $started_in_root"
echo
echo "passed; screenshots and logs in $shots"
