#!/usr/bin/env bash
# Copies the sources to another folder, builds the launchers, the launcher
# maker page (with its WebAssembly core) and the release archive there from
# scratch, without tests, and checks that every file has the same bytes as the
# given one: no time stamp and no build path may reach the files.
#   rebuild-elsewhere.sh SOURCE-FOLDER MAKER-NAME FILE...
set -euo pipefail
source=$1 maker=$2
shift 2
elsewhere=$(mktemp -d /tmp/launcher-rebuild-XXXXXXXX)
trap 'rm -rf "$elsewhere"' EXIT
mkdir "$elsewhere/a-longer-source-folder-name"
copy="$elsewhere/a-longer-source-folder-name"
(cd "$source" && tar -cf - --exclude=./build --exclude=./dist --exclude=./.git .) |
  tar -xf - -C "$copy"
cmake -S "$copy" -B "$elsewhere/other-build" \
  -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DMAKER_NAME="$maker" >/dev/null
cmake --build "$elsewhere/other-build" -j "$(nproc)" >/dev/null
status=0
for built in "$@"; do
  rebuilt=$(find "$elsewhere/other-build" -name "$(basename "$built")" -not -path '*/release-archive/*' \
    -not -path '*/steam-packs/*')
  if cmp -s "$built" "$rebuilt"; then
    echo "same bytes: $(basename "$built") $(sha256sum < "$built" | cut -c1-16)"
  else
    echo "DIFFERENT: $built and $rebuilt" >&2
    status=1
  fi
done
exit $status
