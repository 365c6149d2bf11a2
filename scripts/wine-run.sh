#!/usr/bin/env bash
# Runs one Windows program under Wine: scripts/wine-run.sh program.exe [arguments...]
# scripts/wine-run.sh --session command [arguments...] runs a host command (such as ctest) in the
# same Wine environment and, once it has finished, waits until Wine has shut down.
# The Wine prefix is the project's own (inside .cache), made on first use without any dialog.
# Mono and Gecko are switched off, so Wine never offers to install them: under a display such
# an offer would wait for a click and hang the test run. The program's exit code is returned.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${VELMORA_CACHE:-$root/.cache}"
export WINEPREFIX="${VELMORA_WINEPREFIX:-$cache/wine}"
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

if [ ! -f "$WINEPREFIX/.velmora-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Test programs start in parallel; only one of them may build the prefix.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.velmora-ready" ]; then
    echo "== Preparing the Wine prefix $WINEPREFIX" >&2
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: could not create the Wine prefix $WINEPREFIX" >&2; exit 1; }
    touch "$WINEPREFIX/.velmora-ready"
  fi
  flock -u 9
  exec 9>&-
fi

if [ "${1:-}" = "--session" ]; then
  shift
  status=0
  "$@" || status=$?
  # Wine's background processes hold the display; let them end before the display goes away.
  wineserver -w || true
  exit "$status"
fi

exec wine "$@"
