#!/usr/bin/env bash
# Measures `velmora preview` on a large night: 5,000 images of 1 MiB in five filter folders and
# a log with one reading a minute. One untimed run warms the file cache, then the timed run
# reports images per second and the peak resident memory. Targets: >= 3,000 images/s, < 200 MB.
#
#   scripts/bench-preview.sh [path/to/velmora]
#
# Without an argument the native tree is built first. The night is written to a temporary
# folder (sparse image data, so it takes little disk space) and removed afterwards.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "$#" -ge 1 ]; then
  velmora="$1"
else
  build_native >/dev/null
  velmora="$VELMORA_ROOT/build/native/cli/velmora"
fi
[ -x "$velmora" ] || { echo "bench-preview.sh: $velmora is not a program" >&2; exit 1; }

night="$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")"
trap 'rm -rf "$night"' EXIT

echo "== Generating 5,000 images of 1 MiB in $night"
make_bench_night "$night" 5000

python3 - "$velmora" "$night" <<'PY'
import resource
import subprocess
import sys
import time

velmora, night = sys.argv[1], sys.argv[2]
command = [velmora, "preview", "--csv", night + "/sqm.csv", "--folder", night + "/NGC7000"]

def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime

def run():
    cpu_before = cpu_seconds()
    started = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - started
    run.cpu = cpu_seconds() - cpu_before
    if result.returncode != 0:
        sys.exit("velmora preview failed (%d): %s" % (result.returncode, result.stderr.decode(errors="replace")))
    return elapsed, result.stdout.decode(errors="replace")

run()  # warms the file cache; its memory peak is the same program, so the maximum stays valid
elapsed, output = run()
images = 5000
peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
summary = [line for line in output.splitlines() if " FITS / " in line]
print("== velmora preview, warm cache")
print("   %s" % (summary[-1] if summary else "(no summary line)"))
print("   time:        %.3f s wall, %.3f s CPU (user + system)" % (elapsed, run.cpu))
print("   throughput:  %.0f images/s   (target >= 3000)" % (images / elapsed))
# On a machine shared with other work the wall time includes waiting for a core; the CPU
# figure shows what the program itself needs.
print("   per CPU s:   %.0f images/s" % (images / run.cpu))
print("   peak memory: %.1f MB         (target < 200)" % (peak_kib * 1024 / 1e6))
PY
