#!/usr/bin/env bash
# Builds the release again from a copy of the sources, on what another
# user's machine varies, and checks with ./build.sh --check that every file
# of ARCHIVE has the same bytes: another source folder and build folder (with
# spaces), TMPDIR, the time zone, the locale (Turkish, whose dotless i breaks
# case mapping, or German), the umask, the number of jobs, and the clock a
# year ahead under faketime when it is installed. Then, on the same build,
# that --check names a changed byte of run-css.exe, in the archive and in an
# unpacked copy of it, names a tool whose version differs before building,
# and exits 1.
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
info=$(python3 -c 'import sys, zipfile; archive = zipfile.ZipFile(sys.argv[1]); print(archive.read(next(name for name in archive.namelist() if name.rsplit("/", 1)[-1] == "BUILDINFO")).decode())' "$archive")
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
  # What ./build.sh left has the archive's settings (its maker and time), so
  # --check of it would build nothing anew: it is compared with the same
  # build's release folder directly.
  compare=(python3 "$source/cmake/compare_release.py")
  if [ "$("${compare[@]}" settings "$dist")" != "$("${compare[@]}" settings "$archive")" ]; then
    echo "FAIL: $dist was built with other settings than $archive" >&2
    exit 1
  fi
  status=0
  output=$("${compare[@]}" compare "$dist" "$build/release") || status=$?
  if [ $status -ne 0 ] || ! grep -q "^reproduced: " <<<"$output"; then
    echo "$output"
    echo "FAIL: the build elsewhere does not reproduce $dist (exit $status)" >&2
    exit 1
  fi
  echo "$dist: reproduced too"
fi

# Releases that this build does not reproduce, each with what --check must
# say of it: one byte of run-css.exe changed, in the archive and in an
# unpacked copy (given as the folder it was unpacked into, or as the
# archive's top folder in it); and an unpacked copy whose BUILDINFO names
# another Emscripten, which --check names before it builds.
changed="$elsewhere/changed"
mkdir "$changed"
# Prints the path of the deliverable run-css.exe in the archive, which lies
# in the archive's top folder, and the path of that folder.
paths=$(python3 - "$archive" "$changed" <<'EOF'
import os, sys, zipfile
original, folder = sys.argv[1:]
with zipfile.ZipFile(original) as source:
    entries = [(entry, source.read(entry)) for entry in source.infolist()]
css = [entry.filename for entry, _ in entries if entry.filename.endswith("/run-css.exe")]
assert len(css) == 1, css
top = css[0].split("/", 1)[0]
with zipfile.ZipFile(os.path.join(folder, "release.zip"), "w") as target:
    for entry, data in entries:
        if entry.filename == css[0]:
            data = data[:4660] + bytes([data[4660] ^ 0x20]) + data[4661:]
        target.writestr(entry, data)
with zipfile.ZipFile(os.path.join(folder, "release.zip")) as archive:
    archive.extractall(os.path.join(folder, "unpacked"))
with zipfile.ZipFile(original) as archive:
    archive.extractall(os.path.join(folder, "other-emscripten"))
path = os.path.join(folder, "other-emscripten", top, "BUILDINFO")
with open(path, encoding="utf-8") as file:
    lines = file.read().splitlines(keepends=True)
with open(path, "w", encoding="utf-8") as file:
    file.writelines("emscripten: emcc 0.0.1\n" if line.startswith("emscripten: ") else line
                    for line in lines)
print(css[0])
print(top)
EOF
)
css_entry=$(sed -n 1p <<<"$paths") top=$(sed -n 2p <<<"$paths")
# An unpacked archive names its files by their paths in its top folder.
css_path=${css_entry#"$top/"}
failures=0
# release | what it must say of the one file that differs (besides the
# archive itself) | a line that it must print before building
while IFS='|' read -r release named before; do
  status=0
  output=$(check "$changed/$release") || status=$?
  differing=$(grep -E ': (differs from|not in the release|this build makes no)' <<<"$output" |
    sed -E 's/: (differs from|not in the release|this build makes no).*//' |
    grep -vx 'run-launchers-.*\.zip' || true)
  said=$(sed -n '/^Building /q;p' <<<"$output")
  if [ $status -eq 1 ] && [ "$differing" = "${named%%:*}" ] &&
    grep -qF -- "$named" <<<"$output" && grep -qF -- "$before" <<<"$said"; then
    echo "$release: $named..., and exits 1"
  else
    echo "FAIL: $release: exit $status, named ${differing:-nothing}; expected '$named'" \
      "and, before building, '$before'" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
done <<CASES
release.zip|$css_entry: differs from offset 4660 |The source and the tools are those
unpacked|$css_path: differs from offset 4660 |The source and the tools are those
unpacked/$top|$css_path: differs from offset 4660 |The source and the tools are those
other-emscripten|BUILDINFO: differs from offset |  emscripten: the release has emcc 0.0.1
CASES
[ $failures -eq 0 ]
