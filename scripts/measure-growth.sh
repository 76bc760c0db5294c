#!/usr/bin/env bash
# Whether the program's memory grows while the connection page works: in the rig with its loopback
# swarm, the real build/tolvane with a fresh HOME runs a check, joins the swarm with a test session
# and then checks once a minute. After the first check and after each minute's check it sums resident
# and proportional memory over the program's processes (host, WebKitWebProcess, WebKitNetworkProcess,
# tolvane-engine); at the end it prints one table and the verdict: total resident at the end against
# after the first check, within 10% or not (exit 1 when not).
#
#   sudo bash scripts/measure-growth.sh [minutes] [both|checks|session]      (default 30 and both)
#
# "checks" runs without the test session and "session" without the checks after the first one, to tell
# which of the two a growth comes with.
#
# Needs root for the rig's namespaces; everything stays on loopback, and everything it started is ended
# by process id when it ends. Progress goes to standard error, the table to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-30}"
runs="${2:-both}"
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "measure-growth: minutes must be a whole number above 0" >&2; exit 2; }
[[ "$runs" =~ ^(both|checks|session)$ ]] || { echo "measure-growth: what runs is both, checks or session" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "measure-growth: needs root for the rig: sudo bash $0 $*" >&2; exit 2; }
[ -x build/tolvane ] || bash scripts/build.sh
# sudo's PATH may lack node; the rig runs it by its full path.
node="$(command -v node)" || { echo "measure-growth: node is not on PATH" >&2; exit 2; }
exec bash tests/rig/rig.sh --swarm "$node" scripts/measure/growth.mjs "$minutes" "$runs"
