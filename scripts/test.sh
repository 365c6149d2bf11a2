#!/usr/bin/env bash
# Installs what is missing, builds the native and the Windows targets, and runs every test:
# the native suite, the FITS files checked by independent tools, the native suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzzer for a short time on its corpus,
# and the Windows suite under Wine. Idempotent and incremental; exits non-zero when any fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

status=0

build_native
echo "== Native tests"
ctest --test-dir "$VELMORA_ROOT/build/native" --output-on-failure -j"$JOBS" || status=1

echo "== FITS files written by the SQM writer, checked by fitsverify and astropy"
VELMORA_VERIFY_BUILD="$VELMORA_ROOT/build/native" bash "$VELMORA_ROOT/scripts/verify-fits.sh" || status=1

bash "$VELMORA_ROOT/scripts/sanitize.sh" || status=1

bash "$VELMORA_ROOT/scripts/fuzz.sh" "${VELMORA_FUZZ_SECONDS:-10}" || status=1

build_windows
test_windows || status=1

if [ "$status" -ne 0 ]; then
  echo "== Some tests failed" >&2
fi
exit "$status"
