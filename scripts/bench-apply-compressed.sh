#!/usr/bin/env bash
# Apply and undo on tile-compressed images against the same night uncompressed: N images of a
# full-frame camera's size (6248 x 4176 16-bit pixels, a sky with noise), written once plain and
# once packed by fpack (Rice). Apply writes SQM into each compressed image's own header in place
# where its blocks hold, so it should cost what the plain night costs per byte read: the
# compressed bytes are hashed, never unpacked.
#
#   scripts/bench-apply-compressed.sh [BUILD] [N]    (default: build/bench-inplace, 10 images)
#
# Prints wall and CPU seconds of apply and undo on both nights and the bytes of each. A
# benchmark, not a test: it fails only when apply or undo did not do their work.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${1:-$VELMORA_ROOT/build/bench-inplace}"
images="${2:-10}"
ensure_packages "${NATIVE_PACKAGES[@]}" libcfitsio-bin python3-astropy python3-numpy time
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$VELMORA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target velmora -j"$JOBS" >/dev/null
velmora="$build/cli/velmora"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" "$images" <<'PY'
import sys
from pathlib import Path
import numpy as np
from astropy.io import fits
work, count = Path(sys.argv[1]), int(sys.argv[2])
rng = np.random.default_rng(7)
for kind in ("plain", "packed"):
    folder = work / kind / "M42" / "Red"
    folder.mkdir(parents=True)
    log = ["date;time;mpsas"] + [f"10.06.2024;21:{m:02d}:00;{20.5 + m / 100:.2f}" for m in range(60)]
    (work / kind / "log.csv").write_text("\r\n".join(log) + "\r\n")
for i in range(count):
    data = (1200 + rng.normal(0, 25, (4176, 6248))).astype(np.int16)
    header = fits.Header()
    header["DATE-OBS"] = f"2024-06-10T21:{i % 60:02d}:00"
    header["EXPTIME"] = 0.0
    for kind in ("plain", "packed"):
        fits.PrimaryHDU(data, header=header).writeto(work / kind / "M42" / "Red" / f"Red_{i + 1:04d}.fits",
                                                     checksum=True)
PY
for image in "$work"/packed/M42/Red/*.fits; do fpack -r -D -Y "$image"; done

measure() {  # measure LABEL COMMAND...: wall and CPU seconds of one run
  local label="$1" out wall user system
  shift
  out="$( { /usr/bin/time -f '%e %U %S' "$@" >/dev/null; } 2>&1 | tail -n 1)"
  read -r wall user system <<<"$out"
  printf '%-24s %8.2f s wall %8.2f s CPU\n' "$label" "$wall" "$(awk "BEGIN { print $user + $system }")"
}

sync
for kind in plain packed; do
  night="$work/$kind"
  cat "$night"/M42/Red/* >/dev/null  # a warm cache for both
  printf '%-24s %8s MiB\n' "$kind night" "$(du -sm "$night/M42" | cut -f1)"
  measure "$kind: velmora apply" "$velmora" apply --csv "$night/log.csv" --folder "$night/M42" --csv-time utc \
    --fits-time utc --no-rename-folders --yes
  protocol="$(ls "$night"/M42/Velmora_*.csv)"
  measure "$kind: velmora undo" "$velmora" undo "$protocol" --yes
done
