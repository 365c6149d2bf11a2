#!/usr/bin/env bash
# Proves that a change leaves every output of the command line as it was: builds the velmora of
# git revision REV in build/compare-REV (from `git archive`, so no worktree is made), builds the
# current tree's velmora, and runs both on the same nights in the same folder, one after the
# other, comparing byte for byte what they print, export and write:
#   preview (rows, summary, --export), chart (SVG and export), clock (text and --json),
#   apply --yes (rows, export, the undo protocol and its .headers backup, every file on disk),
#   undo --yes (rows, export, the protocol after undo, every file on disk with its times).
# Nights: the example night, and a generated night whose meter clock runs an hour ahead (its
# images carry MPSAS and site cards, so clock, the hint and the chart's sky all have work), and
# where fpack is installed the same with tile-compressed images.
#
# What legitimately differs between two runs is masked, and the report says how often:
#   run times   the protocol's file name (Velmora_<date-time>) wherever it is printed, and its
#               "mtime" column, which holds the time a file or folder was written by this run;
#   folder identities  a folder row's size, mtime and identity columns (device and inode);
#   checksum times  the time in the comments of CFITSIO's checksum cards that apply writes
#               (into tile-compressed images) and the CHECKSUM values that sign it, in every
#               file's hash, and on that night the identity column of the image rows, which
#               hashes the image's start with those cards.
# Everything else, the protocol's before_mtime column and the restored images' times included,
# is compared as it stands (the generated files get one fixed time first).
#
# Usage: scripts/compare-outputs.sh REV      (e.g. scripts/compare-outputs.sh 4f65fd4)
# Current tree's build folder: $VELMORA_COMPARE_BUILD, by default build/native.
# Exit status: 0 identical, 1 different (a diff of each difference follows), 2 wrong use.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
JOBS="${JOBS:-3}"

if [ $# -ne 1 ]; then
  echo "usage: $0 REV" >&2
  exit 2
fi
rev="$(git -C "$VELMORA_ROOT" rev-parse --short "$1^{commit}")" || { echo "unknown revision: $1" >&2; exit 2; }

# The old revision's command line, built once per revision.
scratch="$VELMORA_ROOT/build/compare-$rev"
old_cli="$scratch/build/cli/velmora"
if [ ! -x "$old_cli" ]; then
  echo "== Building velmora of $rev in $scratch"
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src"
  git -C "$VELMORA_ROOT" archive "$rev" | tar -x -C "$scratch/src"
  cmake -S "$scratch/src" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release \
        -DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF >"$scratch/configure.log"
  cmake --build "$scratch/build" --target velmora -j"$JOBS" >"$scratch/build.log"
fi

new_build="${VELMORA_COMPARE_BUILD:-$VELMORA_ROOT/build/native}"
echo "== Building the current tree's velmora in $new_build"
[ -f "$new_build/CMakeCache.txt" ] || cmake -S "$VELMORA_ROOT" -B "$new_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$new_build" --target velmora -j"$JOBS" >/dev/null
new_cli="$new_build/cli/velmora"

work="$(mktemp -d -t velmora-compare.XXXXXX)"
trap 'rm -rf "$work"' EXIT
[ -n "${VELMORA_COMPARE_KEEP:-}" ] && trap - EXIT && echo "outputs kept in $work"
masked_run_times=0
masked_folder_ids=0
masked_checksums=0

# make_night NAME: puts the night NAME into $work/run (the same path for both sides, so the
# paths in every output agree), every file and folder with one fixed time. Each night is made
# once and copied for each side: fpack's output differs from one run to the next.
make_night() {
  local made="$work/nights/$1"
  if [ ! -d "$made" ]; then
    mkdir -p "$work/nights"
    case "$1" in
      example) "$VELMORA_ROOT/scripts/make-example-night" --out "$made" >/dev/null 2>&1 ;;
      wrong-clock)
        "$VELMORA_ROOT/scripts/make-example-night" --out "$made" --clock-offset 60 --twilight --clouds \
          --mpsas --site-cards --cycle-filters --first-exposure 2024-03-09T17:40:00 --per-filter 24 \
          --no-late-image >/dev/null 2>&1 ;;
      compressed)
        "$VELMORA_ROOT/scripts/make-example-night" --out "$made" --clock-offset 60 --twilight --mpsas \
          --site-cards --cycle-filters --first-exposure 2024-03-09T17:40:00 --per-filter 12 --no-late-image \
          >/dev/null 2>&1
        # fpack as make-example-night --compress runs it (which leaves a sky-model night as it is).
        find "$made" -name '*.fits' -exec fpack -r -D -Y {} \; ;;
    esac
    find "$made" -exec touch -h -d '2024-03-10 12:00:00' {} +
  fi
  rm -rf "$work/run" "$work/export"
  mkdir -p "$work/export"
  cp -a "$made" "$work/run"
}

# run_step OUT NAME COMMAND...: the command's standard output, error and status.
run_step() {
  local out="$1" name="$2"
  shift 2
  local status=0
  "$@" >"$out/$name.out" 2>"$out/$name.err" </dev/null || status=$?
  echo "$status" >"$out/$name.status"
}

# tree OUT NAME WITH_TIMES: every file under the night with its size and hash (and, when asked,
# an image's modification time), and every folder, sorted. Protocol files are listed by content
# elsewhere; their names carry the run time. The hash is taken with the checksum cards' times
# masked (see checksum_times).
tree() {
  local out="$1" name="$2" with_times="$3"
  (cd "$work/run" && find . -type d | sort >"$out/$name.tree"
   find . -type f ! -name 'Velmora_*' | sort | python3 "$work/hash.py" "$with_times" >>"$out/$name.tree" \
     2>"$out/$name.tree-masks")
}

# A header that CFITSIO's checksum cards sign carries the time of the write in their comments
# ("HDU checksum updated 2027-01-04T12:39:31"), and the CHECKSUM value signs that comment: both
# are the run's time. Apply writes such cards into tile-compressed images.
cat >"$work/hash.py" <<'PY'
import hashlib, os, re, sys
with_times = sys.argv[1] == "1"
card = re.compile(rb"((?:Z?HECKSUM|CHECKSUM)= ')[^']{16}('\s*/ HDU checksum updated )\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d")
date = re.compile(rb"(data unit checksum updated )\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d")
masked = 0
for path in sys.stdin.read().splitlines():
    data = open(path, "rb").read()
    data, a = card.subn(rb"\1<checksum time>  \2<checksum time>      ", data)
    data, b = date.subn(rb"\1<checksum time>      ", data)
    masked += a + b
    line = f"{os.path.getsize(path)} {hashlib.sha256(data).hexdigest()} {path}"
    if with_times:
        line += f" {int(os.stat(path).st_mtime)}"
    print(line)
sys.stderr.write(f"checksum {masked}\n")
PY

# protocol OUT NAME: the protocol (masked) and the sizes and hashes of its header backup.
protocol() {
  local out="$1" name="$2" csv
  csv="$(ls "$work/run"/Velmora_*.csv 2>/dev/null | head -1)"
  [ -n "$csv" ] || { echo "no protocol" >"$out/$name.protocol"; return; }
  python3 - "$csv" "$signed" >"$out/$name.protocol" 2>"$out/$name.masks" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8", newline="").read()
end = "\r\n" if "\r\n" in text else "\n"
rows = text.split(end)
header = None
signed = sys.argv[2] == "1"
run_times = folder_ids = checksums = 0
out = []
def split(line):
    """The raw fields of a line: split at the semicolons outside quotes, every byte kept."""
    fields, start, quoted = [], 0, False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == ";" and not quoted:
            fields.append(line[start:i])
            start = i + 1
    fields.append(line[start:])
    return fields
for line in rows:
    fields = split(line)
    if header is None:
        header = [f.strip('"') for f in fields]
        out.append(line)
        continue
    if len(fields) == len(header):
        row = dict(zip(header, fields))
        if "mtime" in row:
            fields[header.index("mtime")] = '"<run time>"'
            run_times += 1
        if row.get("kind") == '"folder"':
            for column in ("size", "identity_hash"):
                fields[header.index(column)] = '"<folder identity>"'
                folder_ids += 1
        elif signed:
            # The hash of the image's start as apply left it (or found it): its header's
            # checksum times.
            fields[header.index("identity_hash")] = '"<checksum time>"'
            checksums += 1
    out.append(";".join(fields))
sys.stdout.write(end.join(out))
sys.stderr.write(f"runtime {run_times}\nfolder {folder_ids}\nchecksum {checksums}\n")
PY
  local headers="${csv%.csv}.headers"
  [ -f "$headers" ] && echo "headers $(stat -c %s "$headers") $(sha256sum <"$headers" | cut -c1-64)" >>"$out/$name.protocol"
}

# mask_names OUT: the protocol's file name in printed text is the run's time.
mask_names() {
  local file count
  for file in "$1"/*.out "$1"/*.err "$1"/*.csv; do
    [ -f "$file" ] || continue
    count="$(grep -o 'Velmora_[0-9-]*' "$file" | wc -l || true)"
    masked_run_times=$((masked_run_times + count))
    sed -i 's/Velmora_[0-9][0-9-]*/Velmora_<run time>/g' "$file"
  done
}

# side CLI OUT NIGHT: everything one command line says and writes on one night.
side() {
  local cli="$1" out="$2" night="$3"
  mkdir -p "$out"
  make_night "$night"
  local csv="$work/run/sqm.csv" folder="$work/run/M42" correction=()
  signed=0
  [ "$night" = compressed ] && signed=1
  [ "$night" != example ] && correction=(--clock-correction -60)
  local input=(--csv "$csv" --folder "$folder")

  run_step "$out" preview "$cli" preview "${input[@]}" --export "$work/export/preview.csv"
  [ "$night" != example ] && run_step "$out" preview-corrected "$cli" preview "${input[@]}" "${correction[@]}"
  run_step "$out" chart "$cli" chart "${input[@]}" --output "$work/export/chart.svg" --export "$work/export/chart.csv"
  run_step "$out" chart-site "$cli" chart "${input[@]}" --site 48.2083,16.3731 --output "$work/export/chart-site.svg"
  run_step "$out" clock "$cli" clock "${input[@]}"
  run_step "$out" clock-json "$cli" clock "${input[@]}" --json
  tree "$out" before 1

  run_step "$out" apply "$cli" apply --yes "${input[@]}" "${correction[@]}" --export "$work/export/apply.csv"
  tree "$out" applied 0
  protocol "$out" applied
  local protocol_csv
  protocol_csv="$(ls "$work/run"/Velmora_*.csv 2>/dev/null | head -1)"
  # A second preview over the renamed night: what apply left is read back as a user would.
  run_step "$out" preview-after "$cli" preview --csv "$csv" --folder "$(ls -d "$work/run"/M42* | head -1)"

  run_step "$out" undo "$cli" undo --yes "$protocol_csv" --export "$work/export/undo.csv"
  tree "$out" undone 1
  protocol "$out" undone
  mv "$work/export"/* "$out/"
  mask_names "$out"
  local masks kind count
  for masks in "$out"/*.masks "$out"/*.tree-masks; do
    while read -r kind count; do
      case "$kind" in
        runtime) masked_run_times=$((masked_run_times + count)) ;;
        folder) masked_folder_ids=$((masked_folder_ids + count)) ;;
        checksum) masked_checksums=$((masked_checksums + count)) ;;
      esac
    done <"$masks"
    rm "$masks"
  done
}

status=0
nights=(example wrong-clock)
# The same wrong clock with tile-compressed images, where fpack is there to make them.
command -v fpack >/dev/null && nights+=(compressed) || echo "compressed: not compared (no fpack; Debian package libcfitsio-bin)"
for night in "${nights[@]}"; do
  side "$old_cli" "$work/old/$night" "$night"
  side "$new_cli" "$work/new/$night" "$night"
  if diff -r "$work/old/$night" "$work/new/$night" >"$work/$night.diff"; then
    echo "$night: identical ($(ls "$work/old/$night" | wc -l) outputs)"
  else
    echo "$night: DIFFERENT"
    cat "$work/$night.diff"
    status=1
  fi
done
# Each side masks the same places, so each count is half the total.
echo "masked: $((masked_run_times / 2)) run times (protocol names, mtime columns)," \
     "$((masked_folder_ids / 2)) folder identities (folder rows' size and identity columns)," \
     "$((masked_checksums / 2)) checksum times (checksum cards' times and CHECKSUM values in files," \
     "identity columns of compressed images' rows) per side"
if [ "$status" = 0 ]; then echo "identical to $rev"; else echo "different from $rev"; fi
exit "$status"
