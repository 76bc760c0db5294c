#!/usr/bin/env bash
# Runs every suite against an existing build; scripts/test.sh sets up, builds and calls this.
set -uo pipefail
cd "$(dirname "$0")/.."
if [ "${TOLVANE_IN_NETNS:-}" = 1 ]; then
  ip link set lo up
fi

failed=0
run() {
  echo "== $*"
  if ! "$@"; then echo "== failed: $*"; failed=1; fi
}

run ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
if [ -f package.json ]; then
  run npm test --silent
fi

exit $failed
