#!/usr/bin/env bash
# Installs what is missing, builds the native and the Windows targets, and runs every test:
# the native suite, the FITS files and the night chart's sun and moon checked by independent
# tools, the native suite again under AddressSanitizer and UndefinedBehaviorSanitizer, each
# fuzzer for a short time on its corpus,
# the Windows suite under Wine, and the Debian package and Windows zip as a user installs them.
# Idempotent and incremental; exits non-zero when any fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

status=0

build_native
echo "== Native tests"
ctest --test-dir "$VELMORA_ROOT/build/native" --output-on-failure -j"$JOBS" || status=1

echo "== FITS files written by the SQM writer, checked by fitsverify and astropy"
VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/native" bash "$VELMORA_ROOT/scripts/verify-fits.sh" || status=1

VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/native" bash "$VELMORA_ROOT/scripts/verify-sky.sh" || status=1
VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/native" bash "$VELMORA_ROOT/scripts/verify-chart.sh" || status=1

bash "$VELMORA_ROOT/scripts/sanitize.sh" || status=1

bash "$VELMORA_ROOT/scripts/fuzz.sh" "${VELMORA_FUZZ_SECONDS:-10}" || status=1

build_windows
test_windows || status=1
VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/windows" VELMORA_CHART_WINDOWS=1 bash "$VELMORA_ROOT/scripts/verify-chart.sh" || status=1
VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/windows" VELMORA_SKY_WINDOWS=1 bash "$VELMORA_ROOT/scripts/verify-sky.sh" || status=1

echo "== Packages (dist/): built by scripts/package.sh, checked as a user meets them"
if VELMORA_PACKAGE_WINDOWS_TREE="$VELMORA_ROOT/build/windows" bash "$VELMORA_ROOT/scripts/package.sh"; then
  bash "$VELMORA_ROOT/scripts/check-packages.sh" || status=1
else
  status=1
fi

if [ "$status" -ne 0 ]; then
  echo "== Some tests failed" >&2
fi
exit "$status"
