#!/usr/bin/env bash
# Builds the three launchers, the launcher maker page and the release
# archive, and leaves them with BUILDINFO and their checksums in dist/. Needs
# only the cross compiler, Emscripten, CMake, zip, Python, the host compiler
# and git, which it installs when missing; the tests are built by ./test.sh.
#
#   ./build.sh                  builds the release into dist/
#   ./build.sh --check RELEASE  builds this checkout again in a fresh folder
#                               (build/check) and compares every file of
#                               RELEASE, a release archive or a folder that
#                               holds BUILDINFO and the files, with it
#   ./build.sh --check RELEASE --in FOLDER
#                               the same, building in FOLDER, which may hold
#                               an earlier build
#
# JOBS sets the number of jobs (default: every core). SOURCE_COMMIT and
# SOURCE_CHANGES (yes or no) describe a source without git of its own.
set -euo pipefail
cd "$(dirname "$0")"
source_folder=$PWD
. scripts/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"
jobs=${JOBS:-$(nproc)}

usage() {
  echo "usage: ./build.sh [--check RELEASE [--in FOLDER]]" >&2
  exit 2
}

# configure FOLDER [CMAKE-ARGUMENT...]: the release preset, built in FOLDER.
configure() {
  local folder=$1
  shift
  cmake --preset release -B "$folder" -DSOURCE_COMMIT="${SOURCE_COMMIT:-}" \
    -DSOURCE_CHANGES="${SOURCE_CHANGES:-}" "$@" >/dev/null
}

# release_folder BUILD-FOLDER DESTINATION: what the build installs, with
# BUILDINFO (the build's head and the SHA-256 of every other file) and
# SHA256SUMS (every file but itself).
release_folder() {
  local build=$1 destination=$2 files
  rm -rf "$destination"
  cmake --install "$build" --prefix "$destination" >/dev/null
  (
    cd "$destination"
    # In C, so that the order is the same in every language.
    files=$(find . -type f ! -name BUILDINFO ! -name SHA256SUMS | cut -c3- | LC_ALL=C sort)
    {
      cat "$build/build-info.txt"
      while IFS= read -r file; do echo "sha256: $(sha256sum -- "$file")"; done <<<"$files"
    } >BUILDINFO
    { printf '%s\n' "$files"; echo BUILDINFO; } | LC_ALL=C sort |
      while IFS= read -r file; do sha256sum -- "$file"; done >SHA256SUMS
  )
}

if [ $# -eq 0 ]; then
  configure build/release
  cmake --build build/release -j "$jobs"
  release_folder "$source_folder/build/release" dist
  ls -l dist
  exit 0
fi

[ "$1" = --check ] && [ $# -ge 2 ] || usage
[ -e "$2" ] || { echo "./build.sh --check: $2 does not exist" >&2; exit 2; }
release=$(realpath -- "$2")
shift 2
folder=build/check
fresh=1
if [ $# -gt 0 ]; then
  [ "$1" = --in ] && [ $# -eq 2 ] || usage
  folder=$2 fresh=0
fi
folder=$(realpath -m -- "$folder")
compare=("$(command -v python3)" "$source_folder/cmake/compare_release.py")
# The release's own settings: the maker name and the time of its files.
settings=$("${compare[@]}" settings "$release")
maker=$(sed -n 1p <<<"$settings") epoch=$(sed -n 2p <<<"$settings")
[ $fresh -eq 1 ] && rm -rf "$folder"
start=$(date +%s)
configure "$folder" -DMAKER_NAME="$maker" -DRELEASE_TIME="@$epoch"
# The tools' versions first: a tool that differs is the usual cause.
cmake --build "$folder" --target build_info >/dev/null
"${compare[@]}" notes "$release" "$folder/build-info.txt"
echo "Building $source_folder in $folder"
cmake --build "$folder" -j "$jobs" >"$folder/build.log" 2>&1 || {
  tail -n 30 "$folder/build.log" >&2
  echo "The build failed; its whole output is in $folder/build.log" >&2
  exit 2
}
release_folder "$folder" "$folder/release"
status=0
"${compare[@]}" compare "$release" "$folder/release" || status=$?
echo "Built and compared in $(($(date +%s) - start)) s"
exit $status
