#!/usr/bin/env bash
# The long proofs that the program holds up, for a developer; shorter forms of the first three run
# with every test (scripts/test.sh):
#   - 100 double launches at once from clean data folders (tests/stress/double-launch.mjs);
#   - disk_write and the exit files killed at random moments, 200 times each (ctest);
#   - an engine killed during a test session, then quitting (tests/e2e/connection.test.mjs, as root);
#   - every fuzzer for a time budget (scripts/fuzz.sh).
#
#   bash scripts/prove.sh [fuzz-seconds]       300 s of fuzzing unless given
set -uo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${1:-300}
bash scripts/build.sh || exit 1

failed=0
step() {
  echo "== $1"; shift
  local started=$SECONDS
  if ! "$@"; then echo "== failed: $*"; failed=1; fi
  echo "== $((SECONDS - started)) s"
}

# Off the network: the program may look for updates on its own.
isolated() {
  if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    unshare --net bash -c 'ip link set lo up; "$@"' isolated "$@"
  else
    "$@"
  fi
}

step "double launch, 100 runs" isolated node tests/stress/double-launch.mjs 100 2
step "killed writes, 200 each" ctest --test-dir build -R KilledAtRandom --output-on-failure --verbose
if [ "$(id -u)" -eq 0 ]; then
  step "engine killed in a test session" node --test --test-reporter=spec tests/e2e/connection.test.mjs
else
  echo "== engine killed in a test session: skipped, the rig needs root"
fi
step "fuzzers, $fuzz_seconds s" bash scripts/fuzz.sh "$fuzz_seconds"
exit $failed
