#!/usr/bin/env bash
# Installs what is missing, builds the native and the Windows targets, and runs every test.
# Idempotent and incremental; exits non-zero when any test fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

status=0

build_native
echo "== Native tests"
ctest --test-dir "$VELMORA_ROOT/build/native" --output-on-failure -j"$JOBS" || status=1

build_windows
test_windows || status=1

if [ "$status" -ne 0 ]; then
  echo "== Some tests failed" >&2
fi
exit "$status"
