#!/usr/bin/env bash
# Holds the night chart's sun and moon to astropy: builds the program that prints the core's
# altitudes and twilight phases for a table of sites and nights and compares them
# (scripts/verify_sky.py). With VELMORA_SKY_WINDOWS=1 the Windows tree's program runs under Wine.
# Build folder: $VELMORA_VERIFY_BUILD, by default build/native.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${NATIVE_PACKAGES[@]}" "${VERIFY_PACKAGES[@]}"

build_dir="${VELMORA_VERIFY_BUILD:-$VELMORA_ROOT/build/native}"
if [ "${VELMORA_SKY_WINDOWS:-0}" = 1 ]; then
  cmake --build "$build_dir" --target chart_sky_table -j"$JOBS" >/dev/null
  runner=("$VELMORA_ROOT/scripts/wine-run.sh" "$build_dir/tests/chart/chart_sky_table.exe")
else
  cmake -S "$VELMORA_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" --target chart_sky_table -j"$JOBS" >/dev/null
  runner=("$build_dir/tests/chart/chart_sky_table")
fi
echo "== Sun, moon and twilight of the night chart, checked against astropy"
/usr/bin/python3 "$VELMORA_ROOT/scripts/verify_sky.py" "${runner[@]}"
