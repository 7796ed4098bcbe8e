#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/ensure-packages.sh
# Host tests, the fuzzer, the executables' readers, Wine with 32-bit support, and a
# Japanese locale for code page 932.
ensure_packages "${BUILD_PACKAGES[@]}" g++ libgtest-dev libbenchmark-dev \
  clang clang-format libclang-rt-14-dev python3 python3-pefile wine wine32:i386 locales
ensure_locale ja_JP.UTF-8

./build.sh
jobs=$(nproc)
ctest --preset windows -j "$jobs"

cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz
