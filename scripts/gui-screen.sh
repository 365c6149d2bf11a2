#!/usr/bin/env bash
# Runs a Windows program that opens windows on a virtual screen of the given size and DPI:
#   scripts/gui-screen.sh WIDTH HEIGHT DPI program.exe [arguments...]
# The GUI tests use it to open the window as it opens on a field laptop (1366 x 768 at 96 DPI,
# 1920 x 1080 at 144 DPI, which is Windows' 150 %). The screen DPI is a setting of the Wine
# prefix, so every DPI gets a prefix of its own beside the usual one; the run has its own X
# display, so it can run beside other tests. The program's exit code is returned.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${VELMORA_CACHE:-$root/.cache}"
[ "$#" -ge 4 ] || { echo "usage: gui-screen.sh WIDTH HEIGHT DPI program.exe [arguments...]" >&2; exit 2; }
width="$1" height="$2" dpi="$3"
shift 3

export VELMORA_WINEPREFIX="${VELMORA_WINEPREFIX:-$cache/wine}-${dpi}dpi"
export WINEPREFIX="$VELMORA_WINEPREFIX" WINEDEBUG=-all

# Another run with this DPI may be preparing or using the prefix; one at a time.
exec 8>"$VELMORA_WINEPREFIX.run-lock"
flock 8

# The DPI is written before the display starts, so the program reads it at its start.
"$root/scripts/wine-run.sh" --session wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
  /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1

xvfb-run -a -s "-screen 0 ${width}x${height}x24 -dpi ${dpi}" "$root/scripts/wine-run.sh" --session \
  "$root/scripts/wine-run.sh" "$@"
