#!/usr/bin/env bash
# Builds the Debian package, build/package/tolvane_<version>_amd64.deb, in the usual build folder
# (only the programs and the package's own files, not the tests), and checks it with lintian.
#   bash scripts/package.sh
# Install it with: sudo apt install ./build/package/tolvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
generator=()
command -v ninja >/dev/null && [ ! -f build/Makefile ] && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DTOLVANE_PACKAGE=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target tolvane tolvane-engine icons changelog manual metainfo
rm -f build/package/*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/package/*.deb)
echo "package: $deb"
if command -v lintian >/dev/null; then
  # Errors fail the build; warnings are shown.
  lintian --fail-on error "$deb"
fi
