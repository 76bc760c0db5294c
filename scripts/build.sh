#!/usr/bin/env bash
# Configures and builds everything into build/ (host, engine, page, tests).
set -euo pipefail
cd "$(dirname "$0")/.."
generator=()
command -v ninja >/dev/null && [ ! -f build/Makefile ] && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" "$@" >/dev/null
cmake --build build --parallel "$(nproc)"
