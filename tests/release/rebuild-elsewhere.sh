#!/usr/bin/env bash
# Builds the release again from a copy of the sources, on what another
# user's machine varies, and checks with ./build.sh --check that every file
# of ARCHIVE has the same bytes: another source folder and build folder (with
# spaces), TMPDIR, the time zone, the locale (Turkish, whose dotless i breaks
# case mapping, or German), the umask, the number of jobs, and the clock a
# year ahead under faketime when it is installed. Then, on the same build,
# that --check names a changed byte of run-css.exe, in the archive and in an
# unpacked copy of it, and exits 1.
#   rebuild-elsewhere.sh SOURCE-FOLDER ARCHIVE [DIST-FOLDER]
# DIST-FOLDER, what ./build.sh left, is checked against the same build too.
set -euo pipefail
source=$1 archive=$2 dist=${3:-}
elsewhere=$(mktemp -d /tmp/launcher-rebuild-XXXXXXXX)
trap 'rm -rf "$elsewhere"' EXIT
copy="$elsewhere/a source folder, elsewhere"
build="$elsewhere/another build folder"
mkdir "$copy" "$elsewhere/temporary files"
(cd "$source" && tar -cf - --exclude=./build --exclude=./dist --exclude=./.git .) |
  tar -xf - -C "$copy"

locale=
for wanted in tr_TR.utf8 de_DE.utf8; do
  if locale -a | grep -qx "$wanted"; then locale=${wanted%.utf8}.UTF-8; break; fi
done
[ -n "$locale" ] || { echo "neither tr_TR.UTF-8 nor de_DE.UTF-8 is generated" >&2; exit 1; }
clock=()
if command -v faketime >/dev/null 2>&1; then
  clock=(faketime -f +1y)
  [ "$("${clock[@]}" date -u +%Y)" -eq $(($(date -u +%Y) + 1)) ] ||
    { echo "faketime does not move the clock" >&2; exit 1; }
fi
# The copy has no git of its own: it is described as the archive says its
# source was, so that like is compared with like.
info=$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read("BUILDINFO").decode())' "$archive")
commit=$(sed -n 's/^source-commit: //p' <<<"$info")
changes=$(sed -n 's/^source-changes: //p' <<<"$info")
[ "$commit" = "not a git checkout" ] && commit= changes=
echo "Rebuilding in '$copy' with LC_ALL=$locale, TZ=Pacific/Kiritimati, umask 077, 3 jobs," \
  "TMPDIR elsewhere${clock:+ and the clock a year ahead}"

# check RELEASE: ./build.sh --check of the copy, on the build made once.
check() {
  (
    umask 077
    export LANG=$locale LC_ALL=$locale TZ=Pacific/Kiritimati TMPDIR="$elsewhere/temporary files"
    export JOBS=3 SOURCE_COMMIT=$commit SOURCE_CHANGES=$changes
    "${clock[@]}" "$copy/build.sh" --check "$1" --in "$build"
  )
}

status=0
output=$(check "$archive") || status=$?
echo "$output"
if [ $status -ne 0 ] || ! grep -q "^reproduced: " <<<"$output"; then
  echo "FAIL: the build elsewhere does not reproduce $archive (exit $status)" >&2
  exit 1
fi
if [ -n "$dist" ]; then
  status=0
  output=$(check "$dist") || status=$?
  if [ $status -ne 0 ] || ! grep -q "^reproduced: " <<<"$output"; then
    echo "$output"
    echo "FAIL: the build elsewhere does not reproduce $dist (exit $status)" >&2
    exit 1
  fi
  echo "$dist: reproduced too"
fi

# One byte of run-css.exe changed: in the archive, and in an unpacked copy.
changed="$elsewhere/changed"
mkdir "$changed"
python3 - "$archive" "$changed/release.zip" "$changed/unpacked" <<'EOF'
import sys, zipfile
original, changed, unpacked = sys.argv[1:]
with zipfile.ZipFile(original) as source, zipfile.ZipFile(changed, "w") as target:
    for entry in source.infolist():
        data = source.read(entry)
        if entry.filename == "run-css.exe":
            data = data[:4660] + bytes([data[4660] ^ 0x20]) + data[4661:]
        target.writestr(entry, data)
with zipfile.ZipFile(changed) as archive:
    archive.extractall(unpacked)
EOF
failures=0
for release in "$changed/release.zip" "$changed/unpacked"; do
  status=0
  output=$(check "$release") || status=$?
  differing=$(grep -E '^[^ ]+: (differs|not in|this build makes no)' <<<"$output" | cut -d: -f1 |
    grep -vx 'run-launchers-.*\.zip' || true)
  if [ $status -eq 1 ] && [ "$differing" = run-css.exe ] &&
    grep -q '^run-css.exe: differs from offset 4660 ' <<<"$output"; then
    echo "$(basename "$release"): names run-css.exe at offset 4660 and exits 1"
  else
    echo "FAIL: $release with one byte of run-css.exe changed: exit $status, named:" \
      "${differing:-nothing}" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ]
