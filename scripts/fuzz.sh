#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# in build/fuzz and runs every target for SECONDS (default 20) on its committed seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# FUZZ_PARALLEL=N runs N targets at a time (default 1). New corpus entries go to
# build/fuzz/corpus/<target> (fuzz/corpus stays as committed); a finding's input is written to
# build/fuzz/artifacts/<target>/ and makes the script fail. Replay one with
# build/fuzz/fuzz/fuzz_<target> <file>, then commit it to fuzz/regressions/<target>/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-20}"
shift || true
all_targets=(device_csv community_log timestamp number fits_file primary_header protocol header_backup site_cards
             pixel_sample plain_table header_span xisf_header xisf_pixels)
targets=("$@")
[ "${#targets[@]}" -eq 0 ] && targets=("${all_targets[@]}")
parallel="${FUZZ_PARALLEL:-1}"

ensure_packages "${FUZZ_PACKAGES[@]}"

dir="$VELMORA_ROOT/build/fuzz"
cmake -S "$VELMORA_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVELMORA_FUZZ=ON -DVELMORA_BENCHMARKS=OFF >/dev/null
build_targets=()
for target in "${targets[@]}"; do build_targets+=(--target "fuzz_$target"); done
cmake --build "$dir" -j"$JOBS" "${build_targets[@]}"

# Longest input per target: a few FITS blocks, a few dozen log or protocol lines, one text.
max_len() {
  case "$1" in
    timestamp|number) echo 256 ;;
    fits_file|primary_header|header_backup) echo 20000 ;;
    # A few header blocks and enough data blocks for a sample of more than one block.
    pixel_sample|xisf_pixels) echo 65536 ;;
    *) echo 8192 ;;
  esac
}

run_one() {
  local target="$1"
  local work="$dir/corpus/$target" artifacts="$dir/artifacts/$target" log="$dir/logs/$target.log"
  mkdir -p "$work" "$artifacts" "$dir/logs"
  local dict=()
  [ -f "$VELMORA_ROOT/fuzz/$target.dict" ] && dict=(-dict="$VELMORA_ROOT/fuzz/$target.dict")
  local status=0
  # The targets hand their input to the parsers as files; a memory-backed folder keeps that from
  # dominating the run.
  local scratch="${TMPDIR:-/tmp}"
  [ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
  TMPDIR="$scratch" ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$dir/fuzz/fuzz_$target" "$work" "$VELMORA_ROOT/fuzz/corpus/$target" "${dict[@]}" \
    -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?
  local runs cov
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  cov="$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' || true)"
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: ${runs:-?} runs in ${seconds}s, ${cov:-no stats}"
  else
    echo "fuzz $target: FINDING (exit $status), input in $artifacts/; log $log" >&2
    grep -E -A 25 'ERROR: |runtime error|fuzz property broken|deadly signal|uncaught exception|terminate called' "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
  fi
  return "$status"
}

echo "== Fuzzing ${targets[*]} for ${seconds}s each, $parallel at a time"
status=0
pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" -eq 0 ] && echo "== Fuzzing found nothing" || echo "== Fuzzing found something" >&2
exit "$status"
