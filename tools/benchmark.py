#!/usr/bin/env python3
"""Times the benchmark programs on the firmware and on CPython.

Each program in benchmarks/ runs with `velmora run` and with python3; both must
print the same result. Prints each time ratio (firmware / CPython; below 1 is
faster) and their geometric mean. A benchmark, not a test: it never fails the
test suite. Usage: tools/benchmark.py [--velmora build/release/velmora] [--repeat 3]
"""
import argparse
import math
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def best_time(argv, repeat):
    best, out = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        proc = subprocess.run(argv, capture_output=True)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            return None, proc.stdout + proc.stderr
        out = proc.stdout
        best = elapsed if best is None else min(best, elapsed)
    return best, out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", default=os.path.join(ROOT, "build", "release", "velmora"))
    ap.add_argument("--python", default=sys.executable)
    ap.add_argument("--repeat", type=int, default=3)
    opts = ap.parse_args()
    bench_dir = os.path.join(ROOT, "benchmarks")
    ratios = []
    print("%-24s %10s %10s %8s" % ("program", "velmora s", "python s", "ratio"))
    for name in sorted(os.listdir(bench_dir)):
        if not name.endswith(".py"):
            continue
        path = os.path.join(bench_dir, name)
        ours, our_out = best_time([opts.velmora, "run", path], opts.repeat)
        theirs, their_out = best_time([opts.python, path], opts.repeat)
        if ours is None or theirs is None:
            print("%-24s failed: %s" % (name, (our_out if ours is None else their_out)[-300:]))
            continue
        if our_out != their_out:
            print("%-24s output differs: %r vs %r" % (name, our_out[-80:], their_out[-80:]))
            continue
        ratio = ours / theirs
        ratios.append(ratio)
        print("%-24s %10.4f %10.4f %8.2f" % (name, ours, theirs, ratio))
    if ratios:
        geo = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
        print("geometric mean of %d ratios: %.2f" % (len(ratios), geo))
    return 0


if __name__ == "__main__":
    sys.exit(main())
