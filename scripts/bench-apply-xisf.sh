#!/usr/bin/env bash
# Apply and undo of XISF images against the plain-FITS in-place path, on images of a full-frame
# camera's size: N images of 50 MiB (6248 x 4176 16-bit pixels, pseudo-random data) per night.
#
#   scripts/bench-apply-xisf.sh [BUILD] [N]    (default: build/bench-inplace, 16 images)
#
# Three nights of the same images, each applied (files and folders renamed, SQM written) and
# undone by velmora, each as its own process with a warm file cache (wall and CPU time, CPU =
# user + system of the process and its children):
#   fits            plain FITS, the SQM card fits into the header: written in place
#   xisf            XISF in N.I.N.A.'s layout, the keyword fits before the first block: in place
#   xisf grows      XISF whose header fills its room (make-example-night --xisf-full-headers all):
#                   every block moves, the whole image is rewritten as a copy
# and one FNV-1a pass over each night's images (bench_fnv_pass) as the floor of reading them.
# An image written in place costs its header, not its size; the table shows each figure against
# the FITS night's apply. A benchmark, not a test: it fails only when apply or undo did not do
# their work (every image renamed, the night back byte for byte).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${1:-$VELMORA_ROOT/build/bench-inplace}"
images="${2:-16}"
if ! [[ "$images" =~ ^[1-9][0-9]*$ ]] || [ $((images % 4)) -ne 0 ]; then
  echo "usage: scripts/bench-apply-xisf.sh [BUILD] [N]   (N a multiple of 4)" >&2
  exit 2
fi

ensure_packages "${NATIVE_PACKAGES[@]}" time
echo "== Building velmora and bench_fnv_pass in $build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$VELMORA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target velmora bench_fnv_pass -j2 >/dev/null
revision="$(git -C "$VELMORA_ROOT" describe --always --dirty 2>/dev/null || echo unknown)"
velmora="${VELMORA_BENCH_VELMORA:-$build/cli/velmora}"
fnv_pass="$build/bench/bench_fnv_pass"

temporary="${TMPDIR:-/tmp}"
need_mib=$((images * 50 * 4 + 256))
free_mib="$(df --output=avail -BM "$temporary" | tail -n 1 | tr -dc '0-9')"
if [ "$free_mib" -lt "$need_mib" ]; then
  echo "bench-apply-xisf.sh: $temporary has $free_mib MiB free, the nights need about $need_mib MiB" >&2
  exit 1
fi
work="$(mktemp -d "$temporary/velmora-bench-xisf.XXXXXX")"
trap 'rm -rf "$work"' EXIT
results="$work/results.txt"
: >"$results"

make_night() {
  local kind="$1"
  shift
  echo "== Generating $images images of 50 MiB: $kind"
  python3 "$VELMORA_ROOT/scripts/make-example-night" --out "$work/$kind" --object M42 --filters L,R,G,B \
    --per-filter $((images / 4)) --width 6248 --height 4176 --interval 60 --exposure 30 --noise --no-late-image "$@"
}
make_night fits
make_night xisf --format xisf
make_night xisf_grows --format xisf --xisf-full-headers all
sync

images_of() { find "$1/M42" -type f \( -name '*.fits' -o -name '*.xisf' \) | sort; }

# Names, sizes and times of everything, and the bytes of every image: undo must restore all.
snapshot() {
  (cd "$1" && find . -mindepth 1 -type d -printf '%P/\n' | sort)
  (cd "$1" && find . -type f ! -name 'Velmora_*' -printf '%P %s %T@\n' | sed 's/\.[0-9]*$//' | sort)
  (cd "$1" && find . -type f \( -name '*.fits' -o -name '*.xisf' \) -print0 | sort -z | xargs -0 md5sum)
}

measure() {
  local label="$1"
  shift
  python3 "$VELMORA_ROOT/scripts/measure.py" "$label" "$work/$label.out" "$results" "$@"
}

run_night() {
  local kind="$1"
  local night="$work/$kind"
  local before
  before="$(snapshot "$night")"
  echo "== [$kind] warming the file cache"
  cat $(images_of "$night") >/dev/null
  "$velmora" preview --csv "$night/sqm.csv" --folder "$night/M42" >/dev/null
  echo "== [$kind] one FNV-1a pass"
  measure "fnv_$kind" "$fnv_pass" $(images_of "$night")
  echo "== [$kind] velmora apply"
  measure "apply_$kind" "$velmora" apply --csv "$night/sqm.csv" --folder "$night/M42" --yes
  local protocol renamed
  protocol="$(sed -n 's/^Protokoll: //p' "$work/apply_$kind.out" | tail -n 1)"
  renamed="$(find "$night" -name '*_SQM_*.fits' -o -name '*_SQM_*.xisf' | wc -l)"
  if [ -z "$protocol" ] || [ ! -f "$protocol" ] || [ "$renamed" -ne "$images" ]; then
    echo "bench-apply-xisf.sh: apply left $renamed of $images images renamed in $kind" >&2
    tail -n 5 "$work/apply_$kind.out" >&2
    exit 1
  fi
  echo "== [$kind] velmora undo"
  measure "undo_$kind" "$velmora" undo "$protocol" --yes
  if [ "$(snapshot "$night")" != "$before" ]; then
    echo "bench-apply-xisf.sh: undo did not restore the $kind night" >&2
    diff <(echo "$before") <(snapshot "$night") | head -n 10 >&2
    exit 1
  fi
}

echo "== Load before: $(uptime | sed 's/.*load average: //')"
for kind in fits xisf xisf_grows; do run_night "$kind"; done
echo "== Load after: $(uptime | sed 's/.*load average: //')"

python3 - "$results" "$images" "$revision" "$velmora" <<'PY'
import sys

results, images, revision = sys.argv[1], int(sys.argv[2]), sys.argv[3]
runs = {}
for line in open(results):
    label, wall, cpu = line.split()[:3]
    runs[label] = (float(wall), float(cpu))

print()
print("%d images of 50 MiB per night, warm file cache, tree %s, velmora %s" % (images, revision, sys.argv[4]))
base_wall, base_cpu = runs["apply_fits"]
print("%-30s %9s %9s %16s %15s" % ("", "wall s", "CPU s", "wall/FITS apply", "CPU/FITS apply"))
for kind, title in (("fits", "FITS in place"), ("xisf", "XISF in place"), ("xisf_grows", "XISF grows (copy)")):
    for step in ("apply", "undo", "fnv"):
        wall, cpu = runs["%s_%s" % (step, kind)]
        name = "%s: %s" % (title, {"apply": "apply", "undo": "undo", "fnv": "FNV-1a pass"}[step])
        print("%-30s %9.2f %9.2f %16.2f %15.2f" % (name, wall, cpu, wall / base_wall, cpu / base_cpu))
PY
