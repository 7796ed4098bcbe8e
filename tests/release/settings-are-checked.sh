#!/usr/bin/env bash
# Bad build settings stop the configure step with a message that names the
# setting; good ones, at the very edge of their slots, pass. The cases are
# the shared table tests/settings-cases.tsv; each sets one setting and keeps
# the others good.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
failures=0 cases=0

while IFS=$'\t' read -r setting expected raw words; do
  case $setting in '#'* | '') continue ;; esac
  value=$(printf '%b' "$raw")
  maker="run-launchers project" options="-game cstrike -appid 240" description="Run CSS"
  program=hl2.exe
  case $setting in
    maker) maker=$value name=MAKER_NAME ;;
    options) options=$value name="OPTIONS of test-launcher" ;;
    description) description=$value name="DESCRIPTION of test-launcher" ;;
    program) program=$value name="PROGRAM of test-launcher" ;;
    *) echo "unknown setting '$setting' in the table" >&2; exit 2 ;;
  esac
  output=$(MAKER=$maker OPTIONS=$options DESCRIPTION=$description PROGRAM=$program \
    cmake -P "$here/check-settings.cmake" 2>&1)
  status=$?
  cases=$((cases + 1))
  if [ "$expected" = ok ]; then
    [ $status -eq 0 ] && continue
    echo "FAIL: rejected $setting '$raw': $output"
  else
    # The build takes printable ASCII alone: a value outside it is refused
    # with those words, and a value that only stamping takes with any.
    [ "$expected" = stamped ] && words=""
    [ "$(printf '%s' "$value" | LC_ALL=C tr -d ' -~' | wc -c)" -gt 0 ] && words="printable ASCII"
    # CMake wraps its messages; the words are looked for on one line.
    flat=$(tr -s '[:space:]' ' ' <<<"$output")
    [ $status -ne 0 ] && grep -qF -- "$name" <<<"$flat" && grep -qF -- "$words" <<<"$flat" &&
      continue
    echo "FAIL: expected a stop naming '$name' and saying '$words' for $setting '$raw';" \
      "got status $status: $output"
  fi
  failures=$((failures + 1))
done < "$here/../settings-cases.tsv"

echo "$((cases - failures)) passed, $failures failed"
[ $failures -eq 0 ]
