#!/usr/bin/env bash
# Installs what is missing, builds the native and the Windows targets, and runs every test:
# the native suite, the FITS files, the night chart's sun and moon and the clock check's sky
# backgrounds checked by independent tools, the native suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, each fuzzer for a short time on its corpus, the Windows suite under Wine, and the Debian package
# and Windows zip as a user installs them.
# Idempotent and incremental; exits non-zero when any fails.
#
# The machine has two cores and much of the run leaves one idle (configure scripts, Wine
# starting, tests that run one at a time, the fuzzers, lintian), so the native and the Windows
# stages run side by side, each writing its own log, shown whole when it ends. The seconds of
# every stage are listed at the end.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

logs="$VELMORA_ROOT/build/logs"
mkdir -p "$logs"
timings="$logs/stages.txt"
: >"$timings"

# stage NAME COMMAND...: runs one stage and notes its seconds and outcome.
stage() {
  local name="$1"
  shift
  local start=$SECONDS status=0
  echo "== $name"
  "$@" || status=$?
  printf '%-44s %5d s  %s\n' "$name" $((SECONDS - start)) "$([ "$status" -eq 0 ] && echo ok || echo FAILED)" >>"$timings"
  return "$status"
}

verify() {
  VELMORA_VERIFY_BUILD="$1" bash "$VELMORA_ROOT/scripts/$2"
}

native_stages() {
  local status=0
  stage "Native build" build_native || return 1
  stage "Native tests" ctest --test-dir "$VELMORA_ROOT/build/native" --output-on-failure -j"$JOBS" || status=1
  stage "FITS files checked by fitsverify and astropy" verify "$VELMORA_ROOT/build/native" verify-fits.sh || status=1
  stage "Sun and moon against astropy" verify "$VELMORA_ROOT/build/native" verify-sky.sh || status=1
  stage "Sky backgrounds against astropy" verify "$VELMORA_ROOT/build/native" verify-backgrounds.sh || status=1
  stage "Chart SVGs parsed" verify "$VELMORA_ROOT/build/native" verify-chart.sh || status=1
  stage "Debian package built and checked" package_and_check deb VELMORA_PACKAGE_DEBIAN_TREE="$VELMORA_ROOT/build/native" || status=1
  stage "Sanitizers" bash "$VELMORA_ROOT/scripts/sanitize.sh" || status=1
  return "$status"
}

windows_stages() {
  local status=0
  stage "Windows build (its C libraries first)" build_windows || return 1
  stage "Windows tests under Wine" test_windows || status=1
  stage "Chart SVGs parsed (Windows)" env VELMORA_CHART_WINDOWS=1 \
    VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/windows" bash "$VELMORA_ROOT/scripts/verify-chart.sh" || status=1
  stage "Sun and moon against astropy (Windows)" env VELMORA_SKY_WINDOWS=1 \
    VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/windows" bash "$VELMORA_ROOT/scripts/verify-sky.sh" || status=1
  stage "Sky backgrounds against astropy (Windows)" env VELMORA_BACKGROUNDS_WINDOWS=1 \
    VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/windows" bash "$VELMORA_ROOT/scripts/verify-backgrounds.sh" || status=1
  stage "Windows zip built and checked" package_and_check zip VELMORA_PACKAGE_WINDOWS_TREE="$VELMORA_ROOT/build/windows" || status=1
  # The native stages' sanitizer build is the longest chain; the fuzzers, native too, run here,
  # where the Windows stages leave time over.
  stage "Fuzzing" bash "$VELMORA_ROOT/scripts/fuzz.sh" "${VELMORA_FUZZ_SECONDS:-10}" || status=1
  return "$status"
}

# package_and_check deb|zip TREE_VARIABLE=DIR: packs the tested programs of that tree into dist/
# and checks the package as a user meets it.
package_and_check() {
  env "$2" bash "$VELMORA_ROOT/scripts/package.sh" "$1" && bash "$VELMORA_ROOT/scripts/check-packages.sh" "$1"
}

run_start=$SECONDS
# Every package of every stage in one go: one look-up of the package lists, one unpacking.
stage "Debian packages" ensure_packages "${ALL_TEST_PACKAGES[@]}"

native_stages >"$logs/native.log" 2>&1 &
native=$!
windows_stages >"$logs/windows.log" 2>&1 &
windows=$!

status=0
wait "$native" || status=1
echo "==== Native stages ($logs/native.log)"
cat "$logs/native.log"
wait "$windows" || status=1
echo "==== Windows stages ($logs/windows.log)"
cat "$logs/windows.log"

echo "==== Stages (seconds; native and Windows stages run side by side)"
cat "$timings"
echo "Whole run: $((SECONDS - run_start)) s"
if [ "$status" -ne 0 ]; then
  # The logs above are long and a reader of the run often sees only its end: repeat there what
  # failed, the failed tests and every sanitizer report.
  echo "==== What failed"
  awk '/The following tests FAILED/,/Errors while running CTest/' "$logs/native.log" "$logs/windows.log"
  grep -h -E '^\[  FAILED  \]|ERROR: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|SUMMARY: |runtime error: |WARNING: ThreadSanitizer' \
    "$logs/native.log" "$logs/windows.log" | sort -u | head -60 || true
  echo "== Some tests failed" >&2
fi
exit "$status"
