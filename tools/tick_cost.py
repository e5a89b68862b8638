#!/usr/bin/env python3
"""Measures what the board's 1 ms tick costs the host, as a share of one core.

A benchmark, never a test. `velmora run --flash` runs a program that stays busy
for 10 s and rewrites a kilobyte of a file every 50 ms, which keeps the drive's
cache dirty and so the tick on (it stops only for the moments between a flush
and the next write). The figures are the CPU time of the process's threads
other than the main one (in `run` that is the interrupt thread alone), read
from /proc when the program is about to end: in clock ticks (utime + stime, as
`top` counts them) and in the scheduler's nanoseconds (schedstat), each as a
percentage of the elapsed time. An idle program (a 10 s sleep, the tick off)
is measured the same way for the whole process. Medians of --runs runs, the
builds interleaved.

Usage: tick_cost.py [--velmora BUILD] [--before BUILD] [--runs 3]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECONDS = 10
BUSY = """import time
f = open('/t.txt', 'w')
end = time.monotonic() + %d
nxt = 0
n = 0
while True:
    n += 1
    if n %% 1000 == 0:
        now = time.monotonic()
        if now >= end:
            break
        if now >= nxt:
            nxt = now + 0.05
            f.seek(0)
            f.write('x' * 1024)
""" % SECONDS
IDLE = "import time\ntime.sleep(%d)\n" % SECONDS
CLK_TCK = os.sysconf("SC_CLK_TCK")


def thread_times(pid, tid):
    """(clock ticks, scheduler ns) of one thread."""
    with open("/proc/%d/task/%d/stat" % (pid, tid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    with open("/proc/%d/task/%d/schedstat" % (pid, tid)) as f:
        ns = int(f.read().split()[0])
    return ticks, ns


def measure(exe, program, tmp, others_only):
    """Percent of a core (by ticks, by ns) over the run, sampled near its end."""
    path = os.path.join(tmp, "prog.py")
    with open(path, "w") as f:
        f.write(program)
    flash = os.path.join(tmp, "flash.bin")
    if os.path.exists(flash):
        os.unlink(flash)
    start = time.monotonic()
    proc = subprocess.Popen([exe, "run", "--flash", flash, path], stdout=subprocess.DEVNULL)
    time.sleep(SECONDS - 0.5)
    ticks = ns = 0
    for name in os.listdir("/proc/%d/task" % proc.pid):
        tid = int(name)
        if others_only and tid == proc.pid:
            continue
        t, n = thread_times(proc.pid, tid)
        ticks += t
        ns += n
    elapsed = time.monotonic() - start
    proc.wait()
    return 100.0 * ticks / CLK_TCK / elapsed, 100.0 * ns / 1e9 / elapsed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", default=os.path.join(ROOT, "build", "release", "velmora"))
    ap.add_argument("--before", help="a second build, measured in the same rounds")
    ap.add_argument("--runs", type=int, default=3)
    opts = ap.parse_args()
    builds = [("velmora", opts.velmora)] + ([("before", opts.before)] if opts.before else [])
    busy = {b: [] for b, _ in builds}
    idle = {b: [] for b, _ in builds}
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(opts.runs):
            for b, exe in builds:
                busy[b].append(measure(exe, BUSY, tmp, True))
                idle[b].append(measure(exe, IDLE, tmp, False))
    print("%% of a core over %d s (median of %d): ticks / scheduler time" % (SECONDS, opts.runs))
    for b, _ in builds:
        bt = statistics.median(x[0] for x in busy[b])
        bn = statistics.median(x[1] for x in busy[b])
        it = statistics.median(x[0] for x in idle[b])
        inn = statistics.median(x[1] for x in idle[b])
        print("%-8s busy, tick on, interrupt thread: %5.2f / %5.2f    idle, whole process: %5.2f / %5.2f"
              % (b, bt, bn, it, inn))
    return 0


if __name__ == "__main__":
    sys.exit(main())
