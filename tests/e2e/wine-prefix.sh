#!/usr/bin/env bash
# Starts or stops the private Wine prefix that the end-to-end tests share.
#   wine-prefix.sh start|stop
# WINEPREFIX names the prefix. Every Wine process started here gets null
# standard streams: Wine's background services inherit them, and would keep
# open the pipes of whatever captured the output.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
case "${1:-}" in
  start)
    mkdir -p "$WINEPREFIX"
    # Kept alive for the whole run, so each test does not pay for a new one;
    # one that is running already serves as well.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    if ! wineboot -i </dev/null >/dev/null 2>&1; then
      echo "wineboot could not prepare $WINEPREFIX" >&2
      exit 1
    fi
    echo "Wine prefix ready: $WINEPREFIX ($(wine --version 2>/dev/null </dev/null))"
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    echo "Wine server stopped"
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop" >&2
    exit 2
    ;;
esac
