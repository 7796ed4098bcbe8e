#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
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
# unzip and 7-Zip to read the packs, and GNU time for the benchmark of
# launcher checks.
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
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
  export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi
npm ci --prefix tests/web --no-audit --no-fund --silent
ensure_locale ja_JP.UTF-8
ensure_locale en_US.UTF-8
# A locale for each language of translations/, and one of a language without
# a catalogue.
for locale in $(python3 tests/language_locales.py translations); do ensure_locale "$locale"; done
ensure_localhost

# What ships first: the Windows build's tests check that dist/ holds exactly
# the bytes they test, and the host and fuzz tests stamp dist/run-css.exe.
./build.sh
jobs=$(nproc)
for preset in windows host fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # A preset without tests is a broken set-up, not a pass.
  ctest --preset "$preset" -j "$jobs" --no-tests=error
done
