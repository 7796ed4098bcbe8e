#!/usr/bin/env bash
# Builds the three launchers and leaves them, with their checksums, in dist/.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
rm -rf dist
cmake --install build/windows --prefix dist >/dev/null
(cd dist && sha256sum -- *.exe > SHA256SUMS)
ls -l dist
