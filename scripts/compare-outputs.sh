#!/usr/bin/env bash
# Proves that a change leaves every output of the command line as it was: builds the velmora of
# git revision REV in build/compare-REV (from `git archive`, so no worktree is made), builds the
# current tree's velmora, and runs both on the same nights in the same folder, one after the
# other, comparing byte for byte what they print, export and write:
#   preview (rows, summary, --export), chart (SVG and export), clock (text and --json),
#   apply --yes (rows, export, the undo protocol and its .headers backup, every file on disk),
#   undo --yes (rows, export, the protocol after undo, every file on disk with its times).
# Nights: the example night, and a generated night whose meter clock runs an hour ahead (its
# images carry MPSAS and site cards, so clock, the hint and the chart's sky all have work).
#
# What legitimately differs between two runs is masked, and the report says how often:
#   run times   the protocol's file name (Velmora_<date-time>) wherever it is printed, and its
#               "mtime" column, which holds the time a file or folder was written by this run;
#   folder identities  a folder row's size, mtime and identity columns (device and inode).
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

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -n "${VELMORA_COMPARE_KEEP:-}" ] && trap - EXIT && echo "outputs kept in $work"
masked_run_times=0
masked_folder_ids=0

# make_night NAME: writes the night NAME into $work/run (the same path for both sides, so the
# paths in every output agree) and gives every file and folder one fixed time.
make_night() {
  rm -rf "$work/run" "$work/export"
  mkdir -p "$work/export"
  case "$1" in
    example) "$VELMORA_ROOT/scripts/make-example-night" --out "$work/run" >/dev/null 2>&1 ;;
    wrong-clock)
      "$VELMORA_ROOT/scripts/make-example-night" --out "$work/run" --clock-offset 60 --twilight --clouds \
        --mpsas --site-cards --cycle-filters --first-exposure 2024-03-09T17:40:00 --per-filter 24 \
        --no-late-image >/dev/null 2>&1 ;;
  esac
  find "$work/run" -exec touch -h -d '2024-03-10 12:00:00' {} +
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
# elsewhere; their names carry the run time.
tree() {
  local out="$1" name="$2" with_times="$3"
  (cd "$work/run" && find . -type d | sort >"$out/$name.tree"
   find . -type f ! -name 'Velmora_*' | sort | while read -r file; do
     line="$(stat -c %s "$file") $(sha256sum <"$file" | cut -c1-64) $file"
     [ "$with_times" = 1 ] && line="$line $(stat -c %Y "$file")"
     echo "$line"
   done >>"$out/$name.tree")
}

# protocol OUT NAME: the protocol (masked) and the sizes and hashes of its header backup.
protocol() {
  local out="$1" name="$2" csv
  csv="$(ls "$work/run"/Velmora_*.csv 2>/dev/null | head -1)"
  [ -n "$csv" ] || { echo "no protocol" >"$out/$name.protocol"; return; }
  python3 - "$csv" >"$out/$name.protocol" 2>"$out/$name.masks" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8", newline="").read()
end = "\r\n" if "\r\n" in text else "\n"
rows = text.split(end)
header = None
run_times = folder_ids = 0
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
    out.append(";".join(fields))
sys.stdout.write(end.join(out))
sys.stderr.write(f"{run_times} {folder_ids}\n")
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
  [ "$night" = wrong-clock ] && correction=(--clock-correction -60)
  local input=(--csv "$csv" --folder "$folder")

  run_step "$out" preview "$cli" preview "${input[@]}" --export "$work/export/preview.csv"
  [ "$night" = wrong-clock ] && run_step "$out" preview-corrected "$cli" preview "${input[@]}" "${correction[@]}"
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
  local masks
  for masks in "$out"/*.masks; do
    read -r times ids <"$masks"
    masked_run_times=$((masked_run_times + times))
    masked_folder_ids=$((masked_folder_ids + ids))
    rm "$masks"
  done
}

status=0
for night in example wrong-clock; do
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
     "$((masked_folder_ids / 2)) folder identities (folder rows' size and identity columns) per side"
if [ "$status" = 0 ]; then echo "identical to $rev"; else echo "different from $rev"; fi
exit "$status"
