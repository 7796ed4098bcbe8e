#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the tests.
#
#   ./test.sh          the short set: every test but the long runs
#   ./test.sh --long   the long runs alone: the build elsewhere, with every
#                      variation, and the long fuzzing
#   ./test.sh --all    both in one run, as CI runs them
#
# JOBS sets the number of build jobs and of tests run at once (default:
# every core).
set -euo pipefail
cd "$(dirname "$0")"
# The tests of a set are those of its label (the short set: all but long),
# run in two groups side by side: the Wine tests, and the others.
case "${1:-}" in
  "") wine_tests=(-L '^wine$' -LE '^long$') other_tests=(-LE '^(wine|long)$') ;;
  --long) wine_tests=(-L '^wine$' -L '^long$') other_tests=(-L '^long$' -LE '^wine$') ;;
  --all) wine_tests=(-L '^wine$') other_tests=(-LE '^wine$') ;;
  *)
    echo "usage: ./test.sh [--long | --all]" >&2
    exit 2
    ;;
esac
. scripts/ensure-packages.sh
# Host tests, the fuzzer, the executables' readers, Wine with 32-bit support, a
# Japanese locale for code page 932, a US one for code page 1252 with UTF-8
# file names, headless Chromium with Selenium for the
# launcher maker page with a font for its Chinese, Firefox ESR and WebKitGTK's
# driver (on an X server of xvfb-run's) for the page in the other engines, and
# Pillow for its tests and the picture tests, and osslsigncode with openssl to
# sign launchers with a throwaway certificate; icoutils to list a launcher's
# icon images as other tools read them, and optipng for the figures of the
# 256-pixel image, zlib as another PNG encoder for its form check's test,
# unzip and 7-Zip to read the packs, and GNU time for the benchmarks of
# launcher checks and of the worst pictures.
ensure_packages "${BUILD_PACKAGES[@]}" g++ libgtest-dev libbenchmark-dev \
  clang clang-format python3 python3-pefile wine wine32:i386 locales \
  chromium chromium-driver python3-selenium python3-pil fonts-noto-cjk osslsigncode openssl \
  firefox-esr webkit2gtk-driver xvfb xauth icoutils optipng \
  zlib1g-dev unzip p7zip-full time
# libFuzzer and the sanitizers' runtime, in the package of the system's own
# clang: libclang-rt-14-dev on Debian 12, another number elsewhere.
clang_major=$(clang --version | sed -n 's/^.*clang version \([0-9][0-9]*\)\..*$/\1/p' | head -n 1)
ensure_packages "libclang-rt-${clang_major:?cannot tell the version of clang}-dev"
command -v npm >/dev/null 2>&1 || ensure_packages npm
# faketime sets the clock of the build elsewhere a year ahead.
ensure_packages faketime
ensure_packages ca-certificates
# axe-core for the page's accessibility test and puppeteer-core, which drives
# Firefox, as locked in tests/web. Node
# trusts only its own certificate authorities unless told; the system's are
# the ones a network with its own authority (a company's proxy) adds to.
# What npm's cache holds already is taken without asking the registry
# again: the lock file's hashes check it.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
  export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
npm ci --prefix tests/web --no-audit --no-fund --silent --prefer-offline
ensure_locale ja_JP.UTF-8
ensure_locale en_US.UTF-8
# A locale for each language of translations/, and one of a language without
# a catalogue.
for locale in $(python3 tests/language_locales.py translations); do ensure_locale "$locale"; done
ensure_localhost

# What ships first: the Windows build's tests check that dist/ holds exactly
# the bytes they test, and the host and fuzz tests stamp dist/run-css.exe.
jobs=${JOBS:-$(nproc)}
JOBS=$jobs ./build.sh

# build PRESET [nice]: configures and builds the preset; a preset without
# tests is a broken set-up, not a pass.
build() {
  cmake --preset "$1" >/dev/null
  ${2:+nice -n 10} cmake --build --preset "$1" -j "$jobs"
  if ! ctest --preset "$1" -N | grep -q '^Total Tests: [1-9]'; then
    echo "./test.sh: the $1 preset has no tests" >&2
    exit 1
  fi
}

# run_tests NAME FOLDER [nice] CTEST-ARGUMENT...: runs the tests of the CTest
# folder that the arguments select, in the background, each line of their
# output after NAME; the run's process goes into runs.
runs=()
# A build that fails ends the script only after the tests already started.
trap wait EXIT
run_tests() {
  local name=$1 folder=$2 priority=()
  shift 2
  if [ "${1:-}" = nice ]; then priority=(nice -n 10); shift; fi
  (
    set -o pipefail
    "${priority[@]}" ctest --test-dir "$folder" -j "$jobs" --output-on-failure "$@" 2>&1 |
      sed -u "s/^/$name | /"
  ) &
  runs+=($!)
}

# Wine's processes wait on their server for most of what they do, and
# CPU-bound work beside them stretches each wait (a Wine test of 2 s took
# 90 s beside a build); so the Wine tests run ahead of everything else in
# the processor's queue, and the rest runs at a lower priority (nice) and
# takes what Wine leaves. The Windows build's Wine tests start as soon as it
# is built, while the host and fuzz presets build.
build windows
run_tests wine build/release --no-tests=ignore "${wine_tests[@]}"
build host nice
build fuzz nice
run_tests host-wine build/host --no-tests=ignore "${wine_tests[@]}"
# The other tests of the three presets in one CTest run, so that one
# schedule keeps the cores busy to the end, the longest first (their COST).
# build/all-presets names the presets' folders (CMakePresets.json; windows
# builds in build/release).
everything=build/all-presets
mkdir -p "$everything"
printf 'subdirs("../%s")\n' release host fuzz >"$everything/CTestTestfile.cmake"
run_tests tests "$everything" nice --no-tests=error "${other_tests[@]}"
status=0
for run in "${runs[@]}"; do wait "$run" || status=1; done
exit $status
