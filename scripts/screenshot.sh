#!/usr/bin/env bash
# Saves a picture of the main window after a preview of the example night:
#   scripts/screenshot.sh [--show WHAT] [DPI [output.png]]     (DPI 96 by default; 144 for 150 %)
#   scripts/screenshot.sh --docs     the README's pictures in docs/ (scripts/window-screenshots.sh)
# WHAT is preview (the default), question (the question before an apply), apply (the window
# after an apply of the copied night, with the result box confirmed), licences (the licence
# window), help (the help window), chart (the "Nachtverlauf" window of the preview, one row
# selected), clock (the same after "Uhr prüfen" made a suggestion; give it a night whose meter
# clock is off), maximised (the preview in the maximised window) or restored (the preview after
# the window was maximised and restored). VELMORA_SCREENSHOT_NIGHT names another night than
# examples/night to copy (a folder with sqm.csv and M42). VELMORA_SCREEN (WIDTHxHEIGHT, 1920x1200 by default) sets
# the virtual screen, VELMORA_SCREENSHOT_PREFIX the Wine prefix (.cache/wine-screenshot). With
# VELMORA_SCREENSHOT_HEADER_VALUES=1 "Messwerte aus FITS-Header" is ticked before the preview;
# a night without sqm.csv is then opened without a log.
# Builds the Windows tree's Velmora.exe, starts it under Wine on a virtual X display
# with a copy of examples/night on its command line, presses the buttons through a small driver
# program and grabs the window with ImageMagick's import. Runs in a Wine prefix of its own, so
# the screen DPI and the remembered settings of these runs touch nothing else.
#
# The prefix draws Segoe UI with Liberation Sans, as every prefix of scripts/wine-run.sh does,
# so the picture shows the widths a Windows user sees.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "${1:-}" = "--docs" ]; then
  exec bash "$VELMORA_ROOT/scripts/window-screenshots.sh" "$VELMORA_ROOT/docs"
fi

show=preview
if [ "${1:-}" = "--show" ]; then
  show="${2:?screenshot.sh: --show needs preview, question, apply, licences, help, chart, clock, maximised or restored}"
  shift 2
fi
case "$show" in
  preview) title="Velmora · Lumerix → FITS"; name="velmora" ;;
  apply) title="Velmora · Lumerix → FITS"; name="velmora-apply" ;;
  question) title="Velmora"; name="velmora-question" ;;
  licences) title="Velmora – Lizenzhinweise"; name="velmora-licences" ;;
  help) title="Velmora – Hilfe"; name="velmora-help" ;;
  chart) title="Velmora – Nachtverlauf"; name="velmora-chart" ;;
  clock) title="Velmora – Nachtverlauf"; name="velmora-clock" ;;
  maximised | restored) title="Velmora · Lumerix → FITS"; name="velmora-$show" ;;
  *) echo "screenshot.sh: unknown --show $show (preview, question, apply, licences, help, chart, clock, maximised or restored)" >&2
     exit 2 ;;
esac
dpi="${1:-96}"
output="${2:-$VELMORA_ROOT/build/screenshots/${name}-${dpi}dpi.png}"
build_dir="${VELMORA_WINDOWS_BUILD:-$VELMORA_ROOT/build/windows}"
if [ "${VELMORA_SCREENSHOT_DISPLAY:-}" != 1 ]; then
  ensure_packages imagemagick x11-utils "${WINDOWS_PACKAGES[@]}"
  prefix="$(bash "$VELMORA_ROOT/scripts/cfitsio-windows.sh" | tail -n 1)"
  cmake -S "$VELMORA_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$VELMORA_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DVELMORA_CFITSIO_PREFIX="$prefix" >/dev/null
  cmake --build "$build_dir" --target Velmora velmora_preview_driver -j"$JOBS"
fi

# VELMORA_SCREENSHOT_PREFIX (or VELMORA_SCREENSHOT_WINEPREFIX) names another prefix, for a
# second work tree beside a shared cache.
export VELMORA_WINEPREFIX="${VELMORA_SCREENSHOT_PREFIX:-${VELMORA_SCREENSHOT_WINEPREFIX:-$VELMORA_CACHE/wine-screenshot}}"
export WINEPREFIX="$VELMORA_WINEPREFIX" WINEDEBUG=-all
mkdir -p "$(dirname "$output")"

# The example night is copied, so the run works on files that nothing else uses.
night="$(mktemp -d)"
trap 'rm -rf "$night"' EXIT
cp -r "${VELMORA_SCREENSHOT_NIGHT:-$VELMORA_ROOT/examples/night}/." "$night/"

shoot() {
  local wine_run="$VELMORA_ROOT/scripts/wine-run.sh"
  # Prepares the prefix on first use; then sets the screen DPI the program will see.
  "$wine_run" --session true
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -w
  # A fresh start for the remembered lists and options.
  rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Local/Korvant

  local logs=()
  [ -f "$night/sqm.csv" ] && logs=(--csv "$(winepath -w "$night/sqm.csv")")
  "$wine_run" "$build_dir/app/Velmora.exe" "${logs[@]}" --folder "$(winepath -w "$night/M42")" &
  local app=$!
  local driver_options=()
  [ "${VELMORA_SCREENSHOT_HEADER_VALUES:-}" = 1 ] && driver_options=(header-values)
  "$wine_run" "$build_dir/tests/gui/velmora_preview_driver.exe" "$show" "${driver_options[@]}"
  local window
  window="$(xwininfo -root -tree | awk -v title="\"$title\"" 'index($0, title) {print $1; exit}')"
  [ -n "$window" ] || { echo "screenshot.sh: the window \"$title\" was not found" >&2; kill "$app"; return 1; }
  import -window "$window" "$output"
  wineserver -k || true
  wait "$app" 2>/dev/null || true
}
if [ "${VELMORA_SCREENSHOT_DISPLAY:-}" = 1 ]; then
  shoot
  exit
fi
# The second run of this script, inside the virtual display, only takes the picture.
VELMORA_SCREENSHOT_DISPLAY=1 VELMORA_WINDOWS_BUILD="$build_dir" \
  xvfb-run -a -s "-screen 0 ${VELMORA_SCREEN:-1920x1200}x24 -dpi $dpi" "$0" --show "$show" "$dpi" "$output"
echo "$output"
