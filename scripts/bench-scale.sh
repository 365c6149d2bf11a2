#!/usr/bin/env bash
# Scale and speed figures of the core: the per-image reading work over 5,000 images of 1 MiB,
# the preview at 10,000 and 100,000 small images and at 100,000 images with capture programs'
# headers (60 cards with comments; peak memory per image above the start, target <= 2 KiB),
# apply's folder-content check and undo's planning at both sizes. Generates the images once in a temporary folder on the disk of the
# build tree (about 7.5 GB at the largest size; the benchmarks reuse it) and removes it at the end.
#   scripts/bench-scale.sh [build folder]     (default: build/scale, Release)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="${1:-$VELMORA_ROOT/build/scale}"
NEEDED_GB=9

cmake -S "$VELMORA_ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target bench_per_image_reading bench_preview_scale bench_apply_undo_scale -j2

free_gb="$(df -P -BG "$BUILD" | awk 'NR == 2 { sub("G", "", $4); print $4 }')"
if [ "$free_gb" -lt "$NEEDED_GB" ]; then
  echo "Only ${free_gb} GB free beside $BUILD; the generated images need about ${NEEDED_GB} GB." >&2
  exit 1
fi

DATA="$(mktemp -d "$BUILD/bench-data.XXXXXX")"
trap 'rm -rf "$DATA" /dev/shm/velmora-bench-undo-*' EXIT
export VELMORA_BENCH_DATA="$DATA"

echo "== Per-image reading (5,000 images of 1 MiB, warm cache, one thread)"
"$BUILD/bench/bench_per_image_reading"
echo
echo "== Preview at 10,000 and 100,000 small images and at 100,000 with capture programs' headers"
"$BUILD/bench/bench_preview_scale"
echo
echo "== Apply's folder-content check and undo's planning at 10,000 and 100,000 small images"
"$BUILD/bench/bench_apply_undo_scale"
