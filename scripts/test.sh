#!/usr/bin/env bash
# Sets everything up and runs every test suite: C++ (ctest), page (vitest) and end to end.
# The suites run inside a private network namespace with only loopback up, so no test can send
# traffic off this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh

if [ "${TOLVANE_IN_NETNS:-}" != 1 ] && unshare --net true 2>/dev/null; then
  echo "test: running the suites in a private network namespace (loopback only)"
  exec unshare --net env TOLVANE_IN_NETNS=1 bash scripts/suites.sh
fi
if [ "${TOLVANE_IN_NETNS:-}" != 1 ]; then
  echo "test: this machine allows no private network namespace; running on the host's network"
fi
exec bash scripts/suites.sh
