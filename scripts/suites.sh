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
# End to end: the real program under its own Xvfb, openbox and session bus per test (the harness
# starts and ends them), one file at a time, each under a time limit: node counts a whole file as one
# test, and the zoo's file starts a network of namespaces and the program once per case.
e2e=(tests/e2e/*.test.mjs)
if [ -e "${e2e[0]}" ]; then
  run node --test --test-concurrency=1 --test-timeout=900000 --test-reporter=spec "${e2e[@]}"
fi

exit $failed
