#!/usr/bin/env python3
"""Times two commands as whole processes, in turn (A B A B ...) after a warm-up of each, with
their output thrown away. Prints one JSON line: the median wall and CPU (user + system)
milliseconds of each, and the median of the ratios A/B taken pair by pair (robust to a machine
whose speed drifts during the run)."""
import argparse
import json
import os
import shlex
import statistics
import subprocess
import time


def run(cmd):
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    return wall * 1000, (ru.ru_utime + ru.ru_stime) * 1000, p.returncode


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("a", help="command A, split as a shell splits words")
    ap.add_argument("b", help="command B")
    ap.add_argument("-n", type=int, default=7, help="counted runs of each")
    ap.add_argument("--warmup", type=int, default=1)
    args = ap.parse_args()
    a, b = shlex.split(args.a), shlex.split(args.b)
    for _ in range(args.warmup):
        run(a)
        run(b)
    ra, rb = [], []
    codes = set()
    for _ in range(args.n):
        ra.append(run(a))
        rb.append(run(b))
        codes.add(ra[-1][2])
        codes.add(rb[-1][2])
    med = lambda rows, k: statistics.median(r[k] for r in rows)
    print(json.dumps({
        "a_wall_ms": med(ra, 0), "b_wall_ms": med(rb, 0),
        "a_cpu_ms": med(ra, 1), "b_cpu_ms": med(rb, 1),
        "ratio_wall": statistics.median(x[0] / y[0] for x, y in zip(ra, rb)),
        "runs": args.n, "exit_codes": sorted(codes),
    }))


if __name__ == "__main__":
    main()
