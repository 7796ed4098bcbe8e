#!/usr/bin/env bash
# Bad build settings stop the configure step with a message that names the
# setting; good ones, at the very edge of their slots, pass.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
good_options="-game cstrike -appid 240"
failures=0 cases=0

# check EXPECTED-MESSAGE-OR-ok MAKER OPTIONS DESCRIPTION
check() {
  local expected=$1 output status
  output=$(MAKER=$2 OPTIONS=$3 DESCRIPTION=$4 cmake -P "$here/check-settings.cmake" 2>&1)
  status=$?
  cases=$((cases + 1))
  if [ "$expected" = ok ]; then
    [ $status -eq 0 ] && return
    echo "FAIL: rejected maker='$2' options='$3' description='$4': $output"
  else
    [ $status -ne 0 ] && grep -qF -- "$expected" <<<"$output" && return
    echo "FAIL: expected a stop naming '$expected' for maker='$2' options='$3' description='$4'; got status $status: $output"
  fi
  failures=$((failures + 1))
}

check ok "run-launchers project" "$good_options" "Run CSS"
check ok "$(printf 'm%.0s' {1..60})" "$good_options" "$(printf 'd%.0s' {1..60})"
check ok "Maker #1 (c) 2026 ~ [x]" "-game cstrike +map de_dust2 -w 1920" "Run: all & more!"
check "MAKER_NAME" "$(printf 'm%.0s' {1..61})" "$good_options" "Run CSS"
check "MAKER_NAME" 'Maker "Q"' "$good_options" "Run CSS"
check "MAKER_NAME" 'C:\Maker' "$good_options" "Run CSS"
check "MAKER_NAME" "Mäker" "$good_options" "Run CSS"
check "DESCRIPTION of test-launcher" "Maker" "$good_options" "$(printf 'd%.0s' {1..61})"
check "DESCRIPTION of test-launcher" "Maker" "$good_options" 'Run "CSS"'
check "DESCRIPTION of test-launcher" "Maker" "$good_options" 'Run\CSS'
check "OPTIONS of test-launcher" "Maker" "" "Run CSS"
check "OPTIONS of test-launcher" "Maker" " -game cstrike" "Run CSS"
check "OPTIONS of test-launcher" "Maker" "-game cstrike " "Run CSS"
check "OPTIONS of test-launcher" "Maker" '-game "cstrike"' "Run CSS"
check "OPTIONS of test-launcher" "Maker" '-game cstrike\' "Run CSS"
check "OPTIONS of test-launcher" "Maker" $'-game\tcstrike' "Run CSS"

echo "$((cases - failures)) passed, $failures failed"
[ $failures -eq 0 ]
