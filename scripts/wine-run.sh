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

# Wine has no Segoe UI, the windows' font. Left to itself it draws Segoe UI with whatever face
# the machine happens to have (DejaVu Sans, about 10 % wider, on a machine without the project's
# packages), so a layout test would pass or fail with the machine. Every prefix therefore draws
# Segoe UI with Liberation Sans (Arial's metrics; its letters are on average as wide as Segoe
# UI's, 0.446 against 0.443 em) from Debian's fonts-liberation2, which scripts/common.sh
# installs with the Windows packages. The marker names this setup: a prefix made before it is
# set up again.
setup="fonts: Segoe UI = Liberation Sans"
liberation_sans=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
if [ ! -f "$liberation_sans" ]; then
  echo "wine-run.sh: $liberation_sans is missing; install Debian's fonts-liberation2 (scripts/test.sh does)" >&2
  exit 1
fi

if [ "$(cat "$WINEPREFIX/.velmora-ready" 2>/dev/null)" != "$setup" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Test programs start in parallel; only one of them may build the prefix.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ "$(cat "$WINEPREFIX/.velmora-ready" 2>/dev/null)" != "$setup" ]; then
    echo "== Preparing the Wine prefix $WINEPREFIX" >&2
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: could not create the Wine prefix $WINEPREFIX" >&2; exit 1; }
    # A fresh prefix's first program now and then fails on a loaded machine while the prefix's
    # own services still start; a second try after they settled succeeds.
    mapped=false
    for try in 1 2 3; do
      if wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Segoe UI' /t REG_SZ /d 'Liberation Sans' /f \
        >"$WINEPREFIX.reg-add.log" 2>&1; then
        mapped=true
        break
      fi
      wineserver -w
      sleep "$try"
    done
    if [ "$mapped" != true ]; then
      echo "wine-run.sh: could not map Segoe UI in $WINEPREFIX; the last try said:" >&2
      cat "$WINEPREFIX.reg-add.log" >&2
      exit 1
    fi
    wineserver -w
    printf '%s' "$setup" >"$WINEPREFIX/.velmora-ready"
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
