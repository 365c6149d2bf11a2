#!/usr/bin/env bash
# The pictures of the window that docs/ keeps: the preview of the example night as the window
# opens on the screens of field laptops, 1366 x 768 at 100 % and 1920 x 1080 at 150 %, and once
# more after the window was maximised and restored, and the "Nachtverlauf" window of that preview. Each is made by scripts/screenshot.sh on a
# virtual screen of that size:
#   scripts/window-screenshots.sh [output folder]      (docs/ by default)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

out="${1:-$VELMORA_ROOT/docs}"
mkdir -p "$out"
shot() {
  local screen="$1" dpi="$2" show="$3" file="$4"
  VELMORA_SCREEN="$screen" bash "$VELMORA_ROOT/scripts/screenshot.sh" --show "$show" "$dpi" "$out/$file" >/dev/null
  echo "$out/$file"
}
shot 1366x768 96 preview window-1366x768-96dpi.png
shot 1920x1080 144 preview window-1920x1080-144dpi.png
shot 1366x768 96 restored window-1366x768-96dpi-restored.png
shot 1920x1080 144 restored window-1920x1080-144dpi-restored.png
shot 1366x768 96 chart chart-window-1366x768-96dpi.png
shot 1920x1080 144 chart chart-window-1920x1080-144dpi.png
