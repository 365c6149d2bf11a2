#!/usr/bin/env bash
# The preview on a slow medium: every open, read and stat of the preview is delayed by strace's
# syscall delay injection, as a network share delays them by a round trip, and the preview
# reading one image after the other is timed against the preview reading many at once. Also
# times both on a warm cache without delay, and the `velmora preview` program itself, whose
# peak memory it reports too (--images 100000 for the figure of a large archive).
#
#   scripts/bench-latency.sh [--images N] [--delay-us US] [--syscalls LIST] [--baseline VELMORA]
#
#   --images    images in the generated night (default 5000, a multiple of 5)
#   --delay-us  delay injected before each listed call, in microseconds (default 2000)
#   --syscalls  the calls delayed (default openat,read,pread64,newfstatat,statx,getdents64;
#               "openat" alone delays only the opens)
#   --baseline  another velmora program (say, one built before concurrent reading) to time
#               the same way, for a comparison with it
#
# Builds the native tree's velmora and bench_preview_readers first. The night (small sparse
# images) is written to a temporary folder and removed afterwards. Not a test: the figures
# depend on the machine.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

images=5000
delay_us=2000
syscalls=openat,read,pread64,newfstatat,statx,getdents64
baseline=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    --images) images="$2"; shift 2 ;;
    --delay-us) delay_us="$2"; shift 2 ;;
    --syscalls) syscalls="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    *) echo "bench-latency.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

ensure_packages strace time
build_native velmora bench_preview_readers >/dev/null
velmora="$VELMORA_ROOT/build/native/cli/velmora"
readers="$VELMORA_ROOT/build/native/bench/bench_preview_readers"

night="$(mktemp -d "${TMPDIR:-/tmp}/velmora-latency.XXXXXX")"
trap 'rm -rf "$night"' EXIT
echo "== Generating $images images in $night"
make_bench_night "$night" "$images" 64 64 >/dev/null
log="$night/sqm.csv"
folder="$night/NGC7000"

# Runs a command under strace with every listed call of every thread delayed; only those calls
# stop the program (seccomp filter), so the tracing itself costs little beside the delay.
delayed() {
  strace -f -qq --seccomp-bpf -o /dev/null -e trace="$syscalls" \
    -e inject="$syscalls":delay_enter="$delay_us" "$@"
}

# Wall seconds of a command (or of delayed + a command).
seconds_of() {
  local TIMEFORMAT=%R
  { time "$@" >/dev/null 2>&1; } 2>&1
}

"$velmora" preview --csv "$log" --folder "$folder" >/dev/null  # warms the file cache

echo "== Warm cache, no delay"
"$readers" 1 "$log" "$folder"
"$readers" 16 "$log" "$folder"
echo "velmora preview: $(seconds_of "$velmora" preview --csv "$log" --folder "$folder") s"
[ -n "$baseline" ] && echo "baseline preview: $(seconds_of "$baseline" preview --csv "$log" --folder "$folder") s"
peak_kib="$(/usr/bin/time -f %M "$velmora" preview --csv "$log" --folder "$folder" 2>&1 >/dev/null | tail -n 1)"
echo "velmora preview peak memory: $((peak_kib / 1024)) MiB"

echo "== ${delay_us} us before every call of: $syscalls"
delayed "$readers" 1 "$log" "$folder"
delayed "$readers" 16 "$log" "$folder"
echo "velmora preview: $(seconds_of delayed "$velmora" preview --csv "$log" --folder "$folder") s"
[ -n "$baseline" ] && echo "baseline preview: $(seconds_of delayed "$baseline" preview --csv "$log" --folder "$folder") s"
echo "(equal plan hashes: the plans read with one reader and with many are the same)"
