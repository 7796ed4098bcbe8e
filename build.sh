#!/usr/bin/env bash
# Builds the three launchers, the launcher maker page and the release
# archive, and leaves them with their checksums in dist/. Needs only the
# cross compiler, Emscripten, CMake, zip and Python, which it installs when
# missing; the tests are built by ./test.sh.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
rm -rf dist
cmake --install build/release --prefix dist >/dev/null
(cd dist && sha256sum -- *.exe *.html *.zip > SHA256SUMS)
ls -l dist
