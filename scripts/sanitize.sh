#!/usr/bin/env bash
# Builds the native tree with AddressSanitizer and UndefinedBehaviorSanitizer (g++) in
# build/sanitize and runs every test with CTest; any sanitizer report fails its test. Then the
# tests of the code that reads on several threads (the ordered hand-over, the plan builder, the
# comparison of its serial and concurrent reading, the images' sky backgrounds, and CFITSIO's
# first use from several threads at once) run once more with ThreadSanitizer, from build/tsan.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${NATIVE_PACKAGES[@]}"
dir="$VELMORA_ROOT/build/sanitize"
# Line tables are all a sanitizer's report needs; full debug information would double the
# compile time.
light=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
       "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
cmake -S "$VELMORA_ROOT" -B "$dir" "${light[@]}" -DVELMORA_SANITIZE=ON -DVELMORA_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j"$JOBS"
echo "== Native tests with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$VELMORA_ROOT/scripts/lsan-suppressions.txt"
# The power-loss runs with torn writes repeat the whole apply and undo of one night some 400
# times, some ten minutes of a core under AddressSanitizer; they run in full in the native
# suite. The states a torn write leaves are read here too: torn journal rows and header records
# by the protocol and backup tests, torn image headers undone and repaired by the in-place
# tests; and the journal's and the backup's readers are fuzzed.
ctest --test-dir "$dir" --output-on-failure -j"$JOBS" -E '^powerloss_torn_'

echo "== Reading on several threads, with ThreadSanitizer"
tsan="$VELMORA_ROOT/build/tsan"
cmake -S "$VELMORA_ROOT" -B "$tsan" "${light[@]}" -DVELMORA_SANITIZE_THREAD=ON -DVELMORA_BENCHMARKS=OFF >/dev/null
cmake --build "$tsan" -j"$JOBS" --target test_base test_plan test_hostile test_backgrounds test_cfitsio_first_use
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$tsan/tests/test_base" --gtest_brief=1 --gtest_filter='ReadInOrder.*:PackedBytes.*'
"$tsan/tests/test_plan" --gtest_brief=1
"$tsan/tests/hostile/test_hostile" --gtest_brief=1 --gtest_filter='ConcurrentReading.*'
"$tsan/tests/test_backgrounds" --gtest_brief=1
"$tsan/tests/test_cfitsio_first_use" --gtest_brief=1
