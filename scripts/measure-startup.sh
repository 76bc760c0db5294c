#!/usr/bin/env bash
# Measures how long tolvane takes from its start to the page's first call, and the memory of its three
# processes (host, WebKitWebProcess, WebKitNetworkProcess) after it has sat idle. Each run gets its own
# virtual display, window manager, session bus and empty HOME; everything started here is ended here,
# by process id.
#
#   bash scripts/measure-startup.sh [runs]      (default 3; builds first when build/tolvane is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
idle_seconds=5
[ -x build/tolvane ] || bash scripts/build.sh
program="$PWD/build/tolvane"

work="$(mktemp -d /tmp/tolvane-measure-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.3
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Resident and proportional memory of one process, in MB.
memory() {
  local rss pss
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0)
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0)
  echo "$(( rss / 1024 )) $(( pss / 1024 ))"
}

child_named() {  # the child of $1 whose command name is $2
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    [ "$(cat "/proc/$child/comm" 2>/dev/null)" = "$2" ] && { echo "$child"; return; }
  done
}

times=()
for run in $(seq "$runs"); do
  home="$work/run$run/home"
  mkdir -p "$home" "$work/run$run/runtime" && chmod 700 "$work/run$run/runtime"
  # Xvfb picks a free display itself and writes its number once it accepts connections.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/run$run/display" >/dev/null 2>&1 &
  xvfb=$!; pids+=("$xvfb")
  display=""
  for _ in $(seq 100); do
    display=$(tr -dc 0-9 <"$work/run$run/display")
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || { echo "measure: Xvfb did not start" >&2; exit 1; }

  environment=(env -i PATH="$PATH" LANG=C.UTF-8 HOME="$home" DISPLAY=":$display" NO_AT_BRIDGE=1
               XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
               XDG_RUNTIME_DIR="$work/run$run/runtime")
  "${environment[@]}" openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5

  log="$work/run$run/stderr"
  "${environment[@]}" dbus-run-session -- "$program" 2>"$log" >/dev/null &
  session=$!; pids+=("$session")
  line=""
  for _ in $(seq 300); do
    line=$(grep -m1 "the page's first call" "$log" 2>/dev/null || true)
    [ -n "$line" ] && break
    sleep 0.1
  done
  [ -n "$line" ] || { echo "measure: no call from the page within 30 s; its output:" >&2; cat "$log" >&2; exit 1; }
  ms=$(sed -E 's/.* came ([0-9]+) ms .*/\1/' <<<"$line")
  times+=("$ms")

  host=$(child_named "$session" tolvane)
  if [ "$run" = "$runs" ]; then
    sleep "$idle_seconds"
    web=$(child_named "$host" WebKitWebProces)
    network=$(child_named "$host" WebKitNetworkPr)
    read -r host_rss host_pss <<<"$(memory "$host")"
    read -r web_rss web_pss <<<"$(memory "$web")"
    read -r net_rss net_pss <<<"$(memory "$network")"
  fi
  kill "$host" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pids=()
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( ${#sorted[@]} / 2 ))]}
echo "start-up to the page's first call: median ${median} ms over ${runs} runs (${times[*]} ms)"
echo "memory after ${idle_seconds} s idle, MB     resident  proportional"
printf '  host (tolvane)            %6d  %6d\n' "$host_rss" "$host_pss"
printf '  WebKitWebProcess          %6d  %6d\n' "$web_rss" "$web_pss"
printf '  WebKitNetworkProcess      %6d  %6d\n' "$net_rss" "$net_pss"
printf '  sum                       %6d  %6d\n' $(( host_rss + web_rss + net_rss )) $(( host_pss + web_pss + net_pss ))
