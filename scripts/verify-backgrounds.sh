#!/usr/bin/env bash
# Holds the clock check's sky background levels to astropy: astropy writes a table of images in
# every pixel encoding (scripts/verify_backgrounds.py), the fits_background_of program measures
# them as the clock check does, and each level must lie within 0.5 % of astropy's sigma-clipped
# median. With VELMORA_BACKGROUNDS_WINDOWS=1 the Windows tree's program runs under Wine.
# Build folder: $VELMORA_VERIFY_BUILD, by default build/native.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${NATIVE_PACKAGES[@]}" "${VERIFY_PACKAGES[@]}"

build_dir="${VELMORA_VERIFY_BUILD:-$VELMORA_ROOT/build/native}"
if [ "${VELMORA_BACKGROUNDS_WINDOWS:-0}" = 1 ]; then
  cmake --build "$build_dir" --target fits_background_of -j"$JOBS" >/dev/null
  runner=(--windows "$VELMORA_ROOT/scripts/wine-run.sh" "$build_dir/tests/fits_background_of.exe")
else
  cmake -S "$VELMORA_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" --target fits_background_of -j"$JOBS" >/dev/null
  runner=("$build_dir/tests/fits_background_of")
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== Sky background levels of the clock check, checked against astropy"
# Debian's astropy belongs to the system's interpreter, not to one found first on PATH.
/usr/bin/python3 "$VELMORA_ROOT/scripts/verify_backgrounds.py" "$work" "${runner[@]}"
