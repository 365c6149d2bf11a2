#!/usr/bin/env bash
# The benchmark suite in one command: velmora preview, apply and undo on a generated night,
# each against the least work its job needs on the same files, measured in the same run.
#
#   scripts/bench-suite.sh [N] [S_MiB]     N images of S MiB (default: 5000 images of 1 MiB)
#   scripts/bench-suite.sh 200 16          few large images
#
# The night: N images (N a multiple of 5) in five filter folders L, R, G, B, Ha of one object
# folder and a log with one reading a minute, in a temporary folder that is removed at the end
# (it needs N * S MiB of disk). The native Release tree is built in build/bench-suite.
#
# Floors (bench/floors.cpp, on the same files):
#   (a) preview: per image three times open, read the first 64 KiB, FNV-1a, close.
#   (b) apply:   per image read it whole, FNV-1a, write a copy beside it with one flush, rename
#                it over a file of the same size (as apply's replace releases the old image); plus the journal's flushed backup record and two flushed rows per action
#                (an image has two, its header rewrite and its rename; a folder one). Floor (b)
#                runs before apply, between apply and undo and after undo; each command is
#                compared with the two runs around it.
# Each command and floor runs as its own child of a fresh measuring process, so its peak memory
# is its own. Wall time, CPU time (user + system) and peak resident memory are reported; on a
# shared machine the wall time includes waiting for a core, the CPU time does not.
# Targets: preview <= 1.35 x floor (a), apply <= 1.5 x floor (b), undo <= 1.5 x floor (b).
# The suite fails when apply did not rename and rewrite every image or undo did not restore them.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

images="${1:-5000}"
mib="${2:-1}"
if ! [[ "$images" =~ ^[1-9][0-9]*$ && "$mib" =~ ^[1-9][0-9]*$ ]] || [ $((images % 5)) -ne 0 ]; then
  echo "usage: scripts/bench-suite.sh [N] [S_MiB]   (N a multiple of 5, both whole numbers)" >&2
  exit 2
fi
per_filter=$((images / 5))

ensure_packages "${NATIVE_PACKAGES[@]}" time
build="$VELMORA_ROOT/build/bench-suite"
echo "== Building the native Release tree in $build"
cmake -S "$VELMORA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target velmora bench_floors -j2 >/dev/null
# The tree as it was built, uncommitted changes of others included ("-dirty").
revision="$(git -C "$VELMORA_ROOT" describe --always --dirty 2>/dev/null || echo unknown)"
velmora="$build/cli/velmora"
floors="$build/bench/bench_floors"

temporary="${TMPDIR:-/tmp}"
need_mib=$((images * mib + images * mib / 10 + 64))
free_mib="$(df --output=avail -BM "$temporary" | tail -n 1 | tr -dc '0-9')"
if [ "$free_mib" -lt "$need_mib" ]; then
  echo "bench-suite.sh: $temporary has $free_mib MiB free, the night needs about $need_mib MiB" >&2
  exit 1
fi

work="$(mktemp -d "$temporary/velmora-bench-suite.XXXXXX")"
trap 'rm -rf "$work"' EXIT
night="$work/night"
object="$night/NGC7000"
log="$night/sqm.csv"

# The data is written, not sparse: the first apply turns every hole into written blocks, so a
# sparse night would let the floor run before apply read holes and after it read data. Written
# pseudo-random data makes every reader, the floors and velmora, see the same files.
# 512 * S x 1024 16-bit pixels are S MiB of data; one image every 12 s against one reading a
# minute (the generator always logs one reading a minute) keeps every image near a reading.
echo "== Generating $images images of $mib MiB in $night"
python3 "$VELMORA_ROOT/scripts/make-example-night" --out "$night" --object NGC7000 \
  --filters L,R,G,B,Ha --per-filter "$per_filter" --width $((512 * mib)) --height 1024 \
  --exposure 10 --interval 12 --noise --no-late-image
sync

# The night as it must be again after undo: names, sizes and modification times of everything,
# and the bytes of a few images.
# Folders keep only their names: renaming the files inside changes a folder's own time.
snapshot() {
  (cd "$night" && find . -mindepth 1 -type d -printf '%P/\n' | sort)
  (cd "$night" && find . -type f ! -name 'Velmora_*' -printf '%P %s %T@\n' | sed 's/\.[0-9]*$//' | sort)
  (cd "$night" && find NGC7000 -name '*.fits' | sort | awk 'NR % 997 == 1' | xargs md5sum)
}
before="$(snapshot)"

results="$work/results.txt"
: >"$results"

# measure LABEL COMMAND...: runs the command and appends "label wall cpu peak_kib" to the
# results; stdout goes to "$work/<label>.out", which the checks read.
measure() {
  local label="$1"
  shift
  python3 "$VELMORA_ROOT/scripts/measure.py" "$label" "$work/$label.out" "$results" "$@"
}

echo "== Load before: $(uptime | sed 's/.*load average: //')"
echo "== Warming the file cache (untimed preview)"
"$velmora" preview --csv "$log" --folder "$object" >/dev/null

echo "== Preview and floor (a), three rounds each"
for round in 1 2 3; do
  measure "floor_a_$round" "$floors" preview "$object"
  measure "preview_$round" "$velmora" preview --csv "$log" --folder "$object"
done
grep -q " FITS / " "$work/preview_1.out" || { echo "bench-suite.sh: preview printed no summary line" >&2; exit 1; }

# Flush latency on a shared or virtual disk drifts by a factor of two within minutes, so each
# of apply and undo is compared with the floor runs just before and just after it.
echo "== Floor (b) before apply"
measure floor_b_1 "$floors" apply "$object"

echo "== velmora apply --yes"
measure apply "$velmora" apply --csv "$log" --folder "$object" --yes
protocol="$(sed -n 's/^Protokoll: //p' "$work/apply.out" | tail -n 1)"
renamed="$(find "$night" -name '*_SQM_*.fits' | wc -l)"
if [ -z "$protocol" ] || [ ! -f "$protocol" ] || [ "$renamed" -ne "$images" ]; then
  echo "bench-suite.sh: apply left $renamed of $images images renamed (protocol: ${protocol:-none})" >&2
  tail -n 5 "$work/apply.out" >&2
  exit 1
fi
result_line="$(grep -B1 '^Protokoll: ' "$work/apply.out" | head -n 1)"
apply_rows=$(($(wc -l <"$protocol") - 1))

echo "== Floor (b) between apply and undo"
# The object folder carries its value in its name now; it is the only folder of the night.
measure floor_b_2 "$floors" apply "$(find "$night" -mindepth 1 -maxdepth 1 -type d)"

echo "== velmora undo --yes"
measure undo "$velmora" undo "$protocol" --yes
undo_line="$(grep -B1 '^Protokoll: ' "$work/undo.out" | head -n 1)"
if [ "$(snapshot)" != "$before" ]; then
  echo "bench-suite.sh: undo did not restore the night (names, sizes, times or bytes differ)" >&2
  diff <(echo "$before") <(snapshot) | head -n 10 >&2
  exit 1
fi

echo "== Floor (b) after undo"
measure floor_b_3 "$floors" apply "$object"
floor_rows="$(sed -n 's/.* rows \([0-9]*\) .*/\1/p' "$work/floor_b_3.out")"
echo "== Load after: $(uptime | sed 's/.*load average: //')"

python3 - "$results" "$work" "$images" "$mib" "$result_line" "$undo_line" "$apply_rows" "$floor_rows" \
  "$revision" <<'PY'
import re
import sys

results, work, images, mib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
result_line, undo_line, apply_rows, floor_rows, revision = sys.argv[5:10]

runs = {}
for line in open(results):
    label, wall, cpu, peak = line.split()
    runs[label] = [float(wall), float(cpu), int(peak) * 1024 / 1e6]

# A floor reports the time it spent removing its copies and journal; that is not floor work.
for label in runs:
    if label.startswith("floor"):
        text = open("%s/%s.out" % (work, label)).read()
        runs[label][0] -= float(re.search(r"excluded_wall (\S+)", text).group(1))
        runs[label][1] -= float(re.search(r"excluded_cpu (\S+)", text).group(1))

def best(prefix):
    """The round with the shortest wall time: the one least disturbed by other work."""
    return min((runs[label] for label in runs if label.startswith(prefix)), key=lambda run: run[0])

def mean(*labels):
    """Floor (b) runs on both sides of a command, so a drift of the disk favours neither."""
    return [sum(runs[label][i] for label in labels) / len(labels) for i in range(2)] + \
           [max(runs[label][2] for label in labels)]

rows = [
    ("preview", best("preview_")),
    ("floor (a)", best("floor_a_")),
    ("apply", runs["apply"]),
    ("undo", runs["undo"]),
    ("floor (b)", mean("floor_b_1", "floor_b_2", "floor_b_3")),
]
floor_around = {"apply": mean("floor_b_1", "floor_b_2"), "undo": mean("floor_b_2", "floor_b_3")}
print()
print("tree %s; %d images of %d MiB, five filter folders; preview and floor (a): best of three rounds;"
      % (revision, images, mib))
print("floor (b): mean of its runs before apply, between apply and undo, and after undo;")
print("apply and undo are compared with the mean of the two floor (b) runs around each")
print("apply: %s   undo: %s" % (result_line.strip(), undo_line.strip()))
print("journal rows: apply wrote %s, floor (b) writes %s" % (apply_rows, floor_rows))
print("every run (wall s / CPU s): " + ", ".join(
    "%s %.3f/%.3f" % (label, runs[label][0], runs[label][1]) for label in runs))
print()
print("%-10s %9s %9s %9s %10s" % ("", "wall s", "CPU s", "peak MB", "images/s"))
for name, (wall, cpu, peak) in rows:
    print("%-10s %9.3f %9.3f %9.1f %10.0f" % (name, wall, cpu, peak, images / wall))
print()
table = dict(rows)
print("%-24s %7s %7s %7s" % ("ratio", "wall", "CPU", "target"))
for name, target in (("preview / floor (a)", 1.35), ("apply / floor (b)", 1.5), ("undo / floor (b)", 1.5)):
    command = name.split(" /")[0]
    floor = floor_around.get(command, table["floor (a)"])
    wall = table[command][0] / floor[0]
    cpu = table[command][1] / floor[1] if floor[1] > 0 else float("inf")
    print("%-24s %7.2f %7.2f %7s   wall: %-8s CPU: %s" % (
        name, wall, cpu, "<= %.2f" % target, "met" if wall <= target else "NOT met",
        "met" if cpu <= target else "NOT met"))
PY
