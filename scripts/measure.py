#!/usr/bin/env python3
"""Runs one command and appends "label wall cpu peak_kib" to a results file; the command's
stdout goes to a file of its own, which the benchmark scripts' checks read.

Wall and CPU time are taken here (finer than time's 10 ms), CPU as the difference of the
children's usage, since this process's own start-up may already have counted some. The peak
comes from /usr/bin/time: a child keeps the peak of the process it was forked from across exec,
which for a Python parent is Python's own 10 MB or more, for time about 1 MB.

Usage: measure.py LABEL STDOUT_FILE RESULTS_FILE COMMAND...
"""
import resource
import subprocess
import sys
import time


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    label, out_path, results = sys.argv[1], sys.argv[2], sys.argv[3]
    command = sys.argv[4:]
    peak_path = out_path + ".peak"
    cpu_before = cpu_seconds()
    started = time.perf_counter()
    with open(out_path, "wb") as out:
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_path] + command,
                                stdout=out, stderr=subprocess.PIPE)
    wall = time.perf_counter() - started
    cpu = cpu_seconds() - cpu_before
    if result.returncode != 0:
        sys.exit("%s failed (exit %d): %s" % (label, result.returncode,
                                              result.stderr.decode(errors="replace")[-2000:]))
    peak_kib = int(open(peak_path).read().split()[-1])
    with open(results, "a") as out:
        out.write("%s %.6f %.6f %d\n" % (label, wall, cpu, peak_kib))


if __name__ == "__main__":
    main()
