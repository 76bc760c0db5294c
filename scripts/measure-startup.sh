#!/usr/bin/env bash
# Side by side, in one run: how fast each program shows its window and how much memory all of its
# processes hold once idle. Measured: tolvane, a bare GTK window with one WebKitGTK view of an inline
# page (built here, with WebKit's defaults and again with compositing off), and transmission-gtk and
# qbittorrent when they are installed. The programs take turns within each round, and each round
# begins with the next one, so neither a busy machine nor a place in the order weighs on one program
# more than another; the table shows medians. Use as many rounds as programs, or a multiple.
#
# Every measurement gets its own virtual display, window manager, session bus and empty HOME; everything
# started here is ended here, by process id.
#
#   bash scripts/measure-startup.sh [runs] [idle seconds] [other tolvane ...]    (default 5 and 10)
#
# Other tolvane executables (each with its tolvane-engine folder beside it, as in build/) are measured
# in the same rounds, so a change can be set against the build before it.
#
# Columns: "window mapped" is when the window manager mapped the program's first main-sized window, from
# the moment the script started the program (an X client watching the display). "content drawn" is when,
# watched the same way, that window's client area below its top 40 pixels first holds more than two
# colours: the page painted in it, for web views that show a plain background until then. "page ready" is the web
# programs' own count from their process start: tolvane's window_revealed call (the page has placed and
# shown the window) and the bare view's finished load; for the native clients it is the mapped time.
# Memory is taken after the idle time over the program's whole process tree: resident (shared pages
# counted in each process) and proportional (shared pages divided among their users).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
idle_seconds="${2:-10}"
others=("${@:3}")
[ -x build/tolvane ] || bash scripts/build.sh
tolvane="$PWD/build/tolvane"

work="$(mktemp -d /tmp/tolvane-measure-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.3
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

tools="$work/tools"
mkdir -p "$tools"
gcc -O2 -o "$tools/map-watch" scripts/measure/map-watch.c -lX11
gcc -O2 -o "$tools/bare-view" scripts/measure/bare-view.c $(pkg-config --cflags --libs webkit2gtk-4.1)

programs=(tolvane)
labels=("tolvane")
for index in "${!others[@]}"; do
  others[$index]=$(realpath "${others[$index]}")
  programs+=("other$index"); labels+=("tolvane, ${others[$index]}")
done
programs+=(bare bare-flat)
labels+=("bare WebKitGTK view" "bare view, compositing off")
if command -v transmission-gtk >/dev/null; then programs+=(transmission); labels+=("transmission-gtk"); fi
if command -v qbittorrent >/dev/null; then programs+=(qbittorrent); labels+=("qBittorrent"); fi

now_ms() { local now=$EPOCHREALTIME; echo $(( ${now%.*} * 1000 + 10#${now#*.} / 1000 )); }

descendants() {  # the process and everything below it
  local child
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do descendants "$child"; done
}

# Resident and proportional memory of one process, in KiB.
memory() {
  local rss pss
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || true)
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || true)
  echo "${rss:-0} ${pss:-0}"
}

wait_for() {  # file, pattern, tenths of a second; prints the first matching line
  local line
  for _ in $(seq "$3"); do
    line=$(grep -m1 -- "$2" "$1" 2>/dev/null || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.1
  done
  return 1
}

# One measurement of one program; appends "mapped ready rss pss processes drawn" to its results file, and for
# tolvane one line per process to its breakdown.
measure() {
  local program=$1 place="$work/$1-$2"
  local home="$place/home"
  mkdir -p "$home/.config" "$place/runtime" && chmod 700 "$place/runtime"
  if [ "$program" = qbittorrent ]; then
    # Its first start asks to accept a legal notice before it shows its window.
    mkdir -p "$home/.config/qBittorrent"
    printf '[LegalNotice]\nAccepted=true\n' >"$home/.config/qBittorrent/qBittorrent.conf"
  fi

  # Xvfb picks a free display itself and writes its number once it accepts connections.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$place/display" >/dev/null 2>&1 &
  local xvfb=$!; pids+=("$xvfb")
  local display=""
  for _ in $(seq 100); do
    display=$(tr -dc 0-9 <"$place/display")
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || { echo "measure: Xvfb did not start" >&2; exit 1; }
  local environment=(env -i PATH="$PATH" LANG=C.UTF-8 HOME="$home" DISPLAY=":$display" NO_AT_BRIDGE=1
                     XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
                     XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$place/runtime")
  "${environment[@]}" dbus-daemon --session --nofork --nopidfile --print-address=1 >"$place/bus" 2>/dev/null &
  pids+=($!)
  local bus
  bus=$(wait_for "$place/bus" "unix:" 50) || { echo "measure: no session bus" >&2; exit 1; }
  environment+=(DBUS_SESSION_BUS_ADDRESS="$bus")
  "${environment[@]}" openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5

  "${environment[@]}" "$tools/map-watch" >"$place/mapped" 2>/dev/null &
  local watch=$!; pids+=("$watch")
  wait_for "$place/mapped" ready 50 >/dev/null || { echo "measure: the map watcher did not start" >&2; exit 1; }

  local command
  case $program in
    tolvane) command=("$tolvane") ;;
    other*) command=("${others[${program#other}]}") ;;
    bare) command=("$tools/bare-view") ;;
    bare-flat) command=("$tools/bare-view" --no-compositing) ;;
    transmission) command=(transmission-gtk) ;;
    qbittorrent) command=(qbittorrent) ;;
  esac
  local started
  started=$(now_ms)
  "${environment[@]}" "${command[@]}" >"$place/output" 2>&1 &
  local pid=$!; pids+=("$pid")

  local mapped=-1 drawn=-1 ready=-1 line
  for _ in $(seq 600); do kill -0 "$watch" 2>/dev/null || break; sleep 0.05; done
  line=$(sed -n 2p "$place/mapped")
  [ -n "$line" ] && mapped=$(( line - started ))
  line=$(sed -n 3p "$place/mapped")
  [ -n "$line" ] && drawn=$(( line - started ))
  case $program in
    tolvane|other*) line=$(wait_for "$place/output" "after start: window_revealed" 300 || true)
                    [ -n "$line" ] && ready=$(sed -E 's/^trace: ([0-9]+) ms .*/\1/' <<<"$line") ;;
    bare*) line=$(wait_for "$place/output" "^loaded" 300 || true)
           [ -n "$line" ] && ready=${line#loaded } ;;
    *) ready=$mapped ;;
  esac
  if [ "$mapped" -lt 0 ] || [ "$ready" -lt 0 ]; then
    echo "measure: $program showed no window within 30 s; its output:" >&2
    cat "$place/output" >&2
  fi

  sleep "$idle_seconds"
  local rss=0 pss=0 count=0 process r p
  for process in $(descendants "$pid"); do
    read -r r p <<<"$(memory "$process")"
    rss=$(( rss + r )); pss=$(( pss + p )); count=$(( count + 1 ))
    [ "$program" = tolvane ] && echo "$(cat /proc/"$process"/comm 2>/dev/null) $r $p" >>"$work/breakdown"
    [ "$program" = other0 ] && echo "$(cat /proc/"$process"/comm 2>/dev/null) $r $p" >>"$work/breakdown-other"
  done
  echo "$mapped $ready $rss $pss $count $drawn" >>"$work/$program.results"
  # One start's trace, kept for the closing note.
  [ "$program" = tolvane ] && [ "$2" = 1 ] && grep '^trace:' "$place/output" >"$work/trace" || true

  local tree
  tree=$(descendants "$pid")
  kill $tree 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.2
  kill -9 $tree 2>/dev/null || true
  for process in "${pids[@]}"; do kill "$process" 2>/dev/null || true; done
  for process in "${pids[@]}"; do wait "$process" 2>/dev/null || true; done
  pids=()
  rm -rf "$place"
}

median() { sort -n | awk '{ all[NR] = $1 } END { print (NR ? all[int((NR + 1) / 2)] : -1) }'; }
column() { awk -v n="$2" '{ print $n }' "$1" | median; }

count=${#programs[@]}
for run in $(seq "$runs"); do
  # Each round begins one program further on, so that no program always comes first or always
  # follows the same other: a place in the round would otherwise read as a difference between builds.
  for step in $(seq 0 $((count - 1))); do
    program=${programs[$(( (run - 1 + step) % count ))]}
    echo "measure: round $run of $runs, $program" >&2
    measure "$program" "$run"
  done
done

echo
echo "Medians of $runs runs, ${idle_seconds} s idle, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg):"
echo
echo "| program | window mapped | content drawn | page ready | resident, all processes | proportional |"
echo "|---|---|---|---|---|---|"
for index in "${!programs[@]}"; do
  results="$work/${programs[$index]}.results"
  printf '| %s | %s ms | %s ms | %s ms | %s MiB, %s processes | %s MiB |\n' "${labels[$index]}" \
    "$(column "$results" 1)" "$(column "$results" 6)" "$(column "$results" 2)" "$(( $(column "$results" 3) / 1024 ))" \
    "$(column "$results" 5)" "$(( $(column "$results" 4) / 1024 ))"
done
by_process() {
  echo
  echo "$1 by process (medians, MiB)   resident  proportional"
  for name in $(awk '{ print $1 }' "$2" | sort -u); do
    printf '  %-30s %8d  %8d\n' "$name" \
      "$(( $(awk -v n="$name" '$1 == n { print $2 }' "$2" | median) / 1024 ))" \
      "$(( $(awk -v n="$name" '$1 == n { print $3 }' "$2" | median) / 1024 ))"
  done
}
by_process tolvane "$work/breakdown"
[ -f "$work/breakdown-other" ] && by_process "${labels[1]}" "$work/breakdown-other"
echo
echo "One start of tolvane (round 1):"
[ -f "$work/trace" ] && sed 's/^/  /' "$work/trace"
