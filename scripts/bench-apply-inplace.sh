#!/usr/bin/env bash
# Apply and undo on images of a full-frame camera's size, against what writing the SQM card
# costs at the least: N images of 50 MiB (6248 x 4176 16-bit pixels, pseudo-random data).
#
#   scripts/bench-apply-inplace.sh [BUILD] [N]    (default: build/bench-inplace, 40 images)
#
# Measured on the same files, with a warm file cache, each as its own process (wall and CPU
# time, CPU = user + system of the process and its children):
#   fnv-1a pass     bench_fnv_pass: one FNV-1a pass over every image, read in 1 MiB pieces
#   copy floor      bench_floors apply: read, hash, copy, flush and rename each image, plus the
#                   journal's flushes (bench/floors.cpp)
#   velmora apply   apply --yes on the night (renames files and folders, writes SQM)
#   velmora undo    undo --yes of that protocol; the night must come back byte for byte
#   astropy         one Python process that opens every image with astropy.io.fits in update
#                   mode, sets SQM and closes it (rewrites the header in place where it fits)
# all twice: on the night as generated (the SQM card fits into the header's last block) and on
# the same night with every header padded to an exactly full last block, so that the new card
# needs a block more and the whole image must be rewritten.
# Prints a table with each figure against the astropy script's wall time and the FNV-1a pass's
# CPU time. A benchmark, not a test: it fails only when apply or undo did not do their work.
# VELMORA_BENCH_VELMORA=PATH measures another velmora binary (an earlier build) on the same
# night against the same floors.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${1:-$VELMORA_ROOT/build/bench-inplace}"
images="${2:-40}"
if ! [[ "$images" =~ ^[1-9][0-9]*$ ]] || [ $((images % 4)) -ne 0 ]; then
  echo "usage: scripts/bench-apply-inplace.sh [BUILD] [N]   (N a multiple of 4)" >&2
  exit 2
fi

ensure_packages "${NATIVE_PACKAGES[@]}" python3-astropy python3-numpy time
echo "== Building velmora, bench_fnv_pass and bench_floors in $build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$VELMORA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target velmora bench_fnv_pass bench_floors -j2 >/dev/null
revision="$(git -C "$VELMORA_ROOT" describe --always --dirty 2>/dev/null || echo unknown)"
velmora="${VELMORA_BENCH_VELMORA:-$build/cli/velmora}"
fnv_pass="$build/bench/bench_fnv_pass"
floors="$build/bench/bench_floors"

temporary="${TMPDIR:-/tmp}"
need_mib=$((images * 50 * 2 + 256))
free_mib="$(df --output=avail -BM "$temporary" | tail -n 1 | tr -dc '0-9')"
if [ "$free_mib" -lt "$need_mib" ]; then
  echo "bench-apply-inplace.sh: $temporary has $free_mib MiB free, the night needs about $need_mib MiB" >&2
  exit 1
fi
work="$(mktemp -d "$temporary/velmora-bench-inplace.XXXXXX")"
trap 'rm -rf "$work"' EXIT
night="$work/night"
object="$night/M42"
log="$night/sqm.csv"
results="$work/results.txt"
: >"$results"

echo "== Generating $images images of 50 MiB in $night"
python3 "$VELMORA_ROOT/scripts/make-example-night" --out "$night" --object M42 --filters L,R,G,B \
  --per-filter $((images / 4)) --width 6248 --height 4176 --interval 60 --exposure 30 --noise --no-late-image
sync

# Names, sizes and times of everything, and the bytes of every image: undo must restore all.
snapshot() {
  (cd "$night" && find . -mindepth 1 -type d -printf '%P/\n' | sort)
  (cd "$night" && find . -type f ! -name 'Velmora_*' -printf '%P %s %T@\n' | sed 's/\.[0-9]*$//' | sort)
  (cd "$night" && find . -name '*.fits' -print0 | sort -z | xargs -0 md5sum)
}

# measure LABEL COMMAND...: runs the command and appends "label wall cpu peak_kib" to the
# results; stdout goes to "$work/<label>.out", which the checks read.
measure() {
  local label="$1"
  shift
  python3 "$VELMORA_ROOT/scripts/measure.py" "$label" "$work/$label.out" "$results" "$@"
}

# The astropy script: every image in update mode, SQM set, closed.
astropy_script="$work/astropy_update.py"
cat >"$astropy_script" <<'PY'
import sys
from astropy.io import fits

for path in sys.argv[1:]:
    with fits.open(path, mode="update") as hdus:
        hdus[0].header["SQM"] = (20.85, "[mag/arcsec^2] Sky brightness (Lumerix)")
PY

images_of() { find "$object" -name '*.fits' | sort; }

# Pads every primary header with COMMENT cards (after dropping SQM cards) so that its last
# block is exactly full: 35 cards and END.
fill_headers() {
  python3 - "$object" <<'PY'
import os
import sys

BLOCK, CARD = 2880, 80
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        if not name.endswith(".fits"):
            continue
        path = os.path.join(folder, name)
        with open(path, "rb") as image:
            raw = image.read()
        cards = []
        offset = 0
        while raw[offset:offset + 8] != b"END     ":
            card = raw[offset:offset + CARD]
            if card[:8] != b"SQM     " and card.strip():
                cards.append(card)
            offset += CARD
        length = (offset // BLOCK + 1) * BLOCK
        while (len(cards) + 1) % (BLOCK // CARD) != 0:
            cards.append(b"COMMENT   padding to an exactly full header block".ljust(CARD))
        header = b"".join(cards) + b"END".ljust(CARD)
        with open(path + ".padded", "wb") as out:
            out.write(header)
            out.write(raw[length:])
        stat = os.stat(path)
        os.replace(path + ".padded", path)
        os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
PY
}

run_night() {
  local kind="$1"
  rm -f "$night"/Velmora_* "$object"/Velmora_*
  local before
  before="$(snapshot)"
  echo "== [$kind] warming the file cache"
  cat $(images_of) >/dev/null
  "$velmora" preview --csv "$log" --folder "$object" >/dev/null

  echo "== [$kind] one FNV-1a pass"
  measure "fnv_$kind" "$fnv_pass" $(images_of)
  echo "== [$kind] copy floor"
  measure "floor_$kind" "$floors" apply "$object"
  echo "== [$kind] velmora apply"
  measure "apply_$kind" "$velmora" apply --csv "$log" --folder "$object" --yes
  local protocol renamed
  protocol="$(sed -n 's/^Protokoll: //p' "$work/apply_$kind.out" | tail -n 1)"
  renamed="$(find "$night" -name '*_SQM_*.fits' | wc -l)"
  if [ -z "$protocol" ] || [ ! -f "$protocol" ] || [ "$renamed" -ne "$images" ]; then
    echo "bench-apply-inplace.sh: apply left $renamed of $images images renamed" >&2
    tail -n 5 "$work/apply_$kind.out" >&2
    exit 1
  fi
  echo "== [$kind] velmora undo"
  measure "undo_$kind" "$velmora" undo "$protocol" --yes
  if [ "$(snapshot)" != "$before" ]; then
    echo "bench-apply-inplace.sh: undo did not restore the night" >&2
    diff <(echo "$before") <(snapshot) | head -n 10 >&2
    exit 1
  fi
  echo "== [$kind] astropy in update mode"
  measure "astropy_$kind" /usr/bin/python3 "$astropy_script" $(images_of)
}

echo "== Load before: $(uptime | sed 's/.*load average: //')"
run_night room
echo "== Padding every header to an exactly full block"
fill_headers
sync
run_night full
echo "== Load after: $(uptime | sed 's/.*load average: //')"

python3 - "$results" "$images" "$revision" "$velmora" <<'PY'
import sys

results, images, revision = sys.argv[1], int(sys.argv[2]), sys.argv[3]
runs = {}
for line in open(results):
    label, wall, cpu = line.split()[:3]
    runs[label] = (float(wall), float(cpu))

print()
print("%d images of 50 MiB, warm file cache, tree %s, velmora %s" % (images, revision, sys.argv[4]))
rows = [("velmora apply", "apply"), ("velmora undo", "undo"), ("astropy in place", "astropy"),
        ("one FNV-1a pass", "fnv"), ("copy floor", "floor")]
for kind, title in (("room", "SQM fits into the header"), ("full", "header exactly full: it must grow")):
    astropy_wall = runs["astropy_" + kind][0]
    fnv_cpu = runs["fnv_" + kind][1]
    print()
    print("%s" % title)
    print("%-18s %9s %9s %14s %12s" % ("", "wall s", "CPU s", "wall/astropy", "CPU/FNV"))
    for name, label in rows:
        wall, cpu = runs["%s_%s" % (label, kind)]
        print("%-18s %9.2f %9.2f %14.2f %12.2f" % (name, wall, cpu, wall / astropy_wall, cpu / fnv_cpu))
PY
