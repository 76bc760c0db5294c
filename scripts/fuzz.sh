#!/usr/bin/env bash
# Runs every fuzzer for one time budget, shared out among them: the engine's command loop and the
# STUN reader (libFuzzer, in a clang build of their own, build-fuzz/) and the page's settings reader
# (fast-check). Each fuzzer's corpus is kept in build-fuzz/corpus, so a run goes on from the last.
#
#   bash scripts/fuzz.sh [seconds]          300 unless given; each fuzzer gets a third
#
# Ends non-zero when any fuzzer found a fault; libFuzzer's inputs that crash are in build-fuzz/crashes.
set -uo pipefail
cd "$(dirname "$0")/.."
budget=${1:-300}
each=$((budget / 3))
[ "$each" -ge 1 ] || each=1

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF >/dev/null || exit 1
cmake --build build-fuzz --parallel 2 --target engine_command_loop_fuzz stun_read_fuzz || exit 1

corpus=build-fuzz/corpus
crashes=build-fuzz/crashes/
mkdir -p "$corpus/engine" "$corpus/stun" "$crashes"
cp -n engine/fuzz/corpus/* "$corpus/engine/"

# The engine's loop opens sockets; a private network keeps whatever the fuzzer makes up on this machine.
isolated=()
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then isolated=(unshare --net); fi

failed=0
summary=()
# libFuzzer's own closing line: "Done N runs in S second(s)".
fuzz() {
  local name=$1; shift
  echo "== $name, $each s"
  local out
  out=$("$@" -max_total_time="$each" -artifact_prefix="$crashes$name-" -print_final_stats=1 2>&1)
  local status=$?
  echo "$out" | grep -E "^(Done|stat::|==[0-9]+==ERROR|SUMMARY)" || true
  local done_line
  done_line=$(echo "$out" | grep -E "^Done [0-9]+ runs" | tail -1)
  if [ $status -ne 0 ]; then
    failed=1
    summary+=("$name: FAILED (status $status), see $crashes")
  else
    summary+=("$name: ${done_line:-no closing line}, no fault")
  fi
}

fuzz engine "${isolated[@]}" build-fuzz/engine/engine_command_loop_fuzz -dict=engine/fuzz/commands.dict "$corpus/engine"
fuzz stun_read build-fuzz/host/net/stun_read_fuzz -max_len=1500 "$corpus/stun" host/net/fuzz/seeds

echo "== settings reader, $each s"
settings=$(FUZZ_SECONDS=$each npx vitest run page/src/stores/settingsFile.fuzz.spec.ts 2>&1)
status=$?
echo "$settings" | grep -E "settings fuzz:|✓|×|Counterexample|Seed" || true
if [ $status -ne 0 ]; then
  failed=1
  summary+=("settings: FAILED, the counterexample and its seed are above")
else
  summary+=("$(echo "$settings" | grep -o "settings fuzz: .*" | tail -1), no fault")
fi

echo
printf '%s\n' "${summary[@]}"
exit $failed
