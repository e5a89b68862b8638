#!/usr/bin/env python3
"""Times the programs of benchmarks/ on the firmware, CPython and (if present) Lua 5.4.

A benchmark, never a test: it fails nothing. What it does, so that the figures
mean what a user would see:
- every program runs long enough that CPython needs at least 0.3 s for it;
- each interpreter's start-up (benchmarks/startup.py, or .lua) is measured the
  same way and subtracted from its times;
- each figure is the median of --runs runs (default 5), the interpreters and
  programs interleaved, so that load on the machine hits all of them alike;
- the firmware is the release build (build/release/velmora), and the outputs of
  the interpreters must agree, or the program is reported and left out.
A program may say `# port-heap: BYTES` in its first lines: the firmware then
gets that much port heap (the board's default is too small for the biggest data).
Lua ports live in benchmarks/lua/<name>.lua and must print what the Python does.

--callgrind prints the firmware's instruction count per program instead of
times (start-up subtracted too); --ops prints the instructions of single
operations: per iteration of a loop around each, from two loop lengths.

--before BUILD times (or, with --callgrind or --ops, counts) a second
firmware build in the same rounds, for before/after tables. Usage:
tools/benchmark.py [--runs 5] [--only NAME ...] [--before BUILD] [--callgrind] [--ops]
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH_DIR = os.path.join(ROOT, "benchmarks")
LUA_DIR = os.path.join(BENCH_DIR, "lua")


def port_heap_of(path):
    with open(path) as f:
        for line in f.readlines()[:5]:
            m = re.match(r"#\s*port-heap:\s*(\d+)", line)
            if m:
                return m.group(1)
    return None


def command(interp, exe, path):
    if interp in ("velmora", "before"):
        heap = port_heap_of(path)
        return [exe, "run"] + (["--port-heap", heap] if heap else []) + [path]
    return [exe, path]


def run_once(argv, timeout):
    start = time.perf_counter()
    try:
        proc = subprocess.run(argv, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b"timeout"
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        return None, proc.stdout + proc.stderr
    return elapsed, proc.stdout


def callgrind_count(argv, timeout):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        try:
            proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + argv,
                                  capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        m = re.search(rb"Collected\s*:\s*(\d+)", proc.stderr)
        return int(m.group(1)) if (m and proc.returncode == 0) else None


def programs(only):
    names = sorted(n[:-3] for n in os.listdir(BENCH_DIR) if n.endswith(".py") and n != "startup.py")
    return [n for n in names if not only or n in only]


def interpreters(opts):
    found = [("velmora", opts.velmora), ("python", opts.python)]
    if opts.before:
        found.append(("before", opts.before))
    if opts.lua and shutil.which(opts.lua):
        found.append(("lua", opts.lua))
    return found


def source(interp, name):
    if interp == "lua":
        path = os.path.join(LUA_DIR, name + ".lua")
        return path if os.path.exists(path) else None
    return os.path.join(BENCH_DIR, name + ".py")


def median_or_none(samples, key, start):
    return statistics.median(samples[key]) - start if key in samples else None


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def time_all(opts):
    interps = interpreters(opts)
    names = programs(opts.only)
    samples = {}  # (interp, name) -> list of seconds
    outputs = {}
    failed = {}
    for _ in range(opts.runs):
        for name in ["startup"] + names:
            for interp, exe in interps:
                path = source(interp, name)
                if path is None or (interp, name) in failed:
                    continue
                t, out = run_once(command(interp, exe, path), opts.timeout)
                if t is None:
                    failed[(interp, name)] = out.decode(errors="replace")[-200:]
                    continue
                samples.setdefault((interp, name), []).append(t)
                outputs[(interp, name)] = out
    start = {i: statistics.median(samples[(i, "startup")]) for i, _ in interps if (i, "startup") in samples}
    has_lua = any(i == "lua" for i, _ in interps)
    has_before = any(i == "before" for i, _ in interps)
    print("start-up (median): " + ", ".join("%s %.1f ms" % (i, s * 1000) for i, s in start.items()))
    head = "%-22s %10s %10s %8s" % ("program", "velmora s", "python s", "vs py")
    if has_lua:
        head += " %10s %8s" % ("lua s", "vs lua")
    if has_before:
        head += " %10s %8s" % ("before s", "vs py")
    print(head)
    ratios, lua_ratios, before_ratios = [], [], []
    for name in names:
        if ("velmora", name) in failed:
            print("%-22s velmora failed: %s" % (name, failed[("velmora", name)].strip()))
            continue
        ours = statistics.median(samples[("velmora", name)]) - start["velmora"]
        theirs = statistics.median(samples[("python", name)]) - start["python"]
        if outputs[("velmora", name)] != outputs[("python", name)]:
            print("%-22s output differs: %r vs %r" % (name, outputs[("velmora", name)][-60:],
                                                        outputs[("python", name)][-60:]))
            continue
        ratio = ours / theirs
        ratios.append(ratio)
        line = "%-22s %10.3f %10.3f %8.2f" % (name, ours, theirs, ratio)
        if ("lua", name) in samples and "lua" in start:
            lua = statistics.median(samples[("lua", name)]) - start["lua"]
            if outputs[("lua", name)] != outputs[("python", name)]:
                line += " %19s" % "lua output differs"
            else:
                lua_ratios.append(ours / lua)
                line += " %10.3f %8.2f" % (lua, ours / lua)
        elif has_lua:
            line += " %19s" % "-"
        if has_before:
            if ("before", name) in failed:
                line += " %10s" % failed[("before", name)].strip()[:10]
            elif outputs[("before", name)] != outputs[("python", name)]:
                line += "   before output differs"
            else:
                then = statistics.median(samples[("before", name)]) - start["before"]
                before_ratios.append(then / theirs)
                line += " %10.3f %8.2f" % (then, then / theirs)
        print(line)
    print("geometric mean vs CPython over %d programs: %.2f" % (len(ratios), geomean(ratios)))
    if lua_ratios:
        print("geometric mean vs Lua over %d programs: %.2f" % (len(lua_ratios), geomean(lua_ratios)))
    if before_ratios:
        print("before: geometric mean vs CPython over %d programs that finished: %.2f"
              % (len(before_ratios), geomean(before_ratios)))


def firmware_builds(opts):
    return [("velmora", opts.velmora)] + ([("before", opts.before)] if opts.before else [])


def callgrind_all(opts):
    builds = firmware_builds(opts)
    # Each build's own start-up is subtracted from its own counts.
    base = {b: callgrind_count(command(b, exe, source(b, "startup")), opts.timeout) for b, exe in builds}
    print("start-up: " + ", ".join("%s %s instructions" % (b, "failed" if n is None else "%d" % n)
                                   for b, n in base.items()))
    print("%-22s" % "program" + "".join(" %16s" % b for b, _ in builds))
    for name in programs(opts.only):
        row = "%-22s" % name
        for b, exe in builds:
            n = callgrind_count(command(b, exe, source(b, name)), opts.timeout * 20)
            row += " %16s" % ("failed" if n is None or base[b] is None else "%d" % (n - base[b]))
        print(row)


# Single operations: (name, set-up lines, loop body). Each runs in a function,
# so the names of the set-up are locals, except where the operation is about
# globals.
OPS = [
    ("for i in range(n): pass", "", "pass"),
    ("plain call f(i)", "def f(x):\n    return x", "f(i)"),
    ("method call o.m(i)", "class O:\n    def m(self, x):\n        return x\no = O()", "o.m(i)"),
    ("attribute load o.a", "class O:\n    pass\no = O()\no.a = 1", "o.a"),
    ("l.append(i); l[i]", "l = []", "l.append(i); l[i]"),
    ("global load", "", "G"),
    ("a + b of short str", "a = 'abc'\nb = 'defg'", "a + b"),
    ("s[i] of a 1000-char str", "s = 'abcdefghij' * 100", "s[i % 1000]"),
    ("d[k] of 100 str keys", "d = {}\nks = ['k%d' % j for j in range(100)]\nfor k in ks:\n    d[k] = 1\n"
     "k = ks[50]", "d[k]"),
]


def op_program(setup, body, n):
    text = "G = 1\ndef run(n):\n"
    for line in setup.splitlines():
        text += "    " + line + "\n"
    text += "    for i in range(n):\n        %s\nrun(%d)\n" % (body, n)
    return text


def ops_counts(opts):
    interps = firmware_builds(opts) + [("python", opts.python)]
    short, long_ = 1000, 6000
    per_op = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, setup, body in OPS:
            for interp, exe in interps:
                counts = []
                for n in (short, long_):
                    path = os.path.join(tmp, "op.py")
                    with open(path, "w") as f:
                        f.write(op_program(setup, body, n))
                    counts.append(callgrind_count(command(interp, exe, path), opts.timeout * 20))
                per_op[(interp, name)] = (None if None in counts else (counts[1] - counts[0]) / (long_ - short))
    print("%-28s" % "operation (instructions)" + "".join(" %10s" % i for i, _ in interps))
    for name, _, _ in OPS:
        row = "%-28s" % name
        for interp, _ in interps:
            v = per_op[(interp, name)]
            row += " %10s" % ("failed" if v is None else "%.0f" % v)
        print(row)
    print("(instructions per loop iteration, the loop included; its first row is the loop alone)")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", default=os.path.join(ROOT, "build", "release", "velmora"))
    ap.add_argument("--python", default=os.path.realpath(sys.executable))
    ap.add_argument("--lua", default="lua5.4")
    ap.add_argument("--before", help="a second firmware build, timed in the same rounds")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--callgrind", action="store_true")
    ap.add_argument("--ops", action="store_true")
    opts = ap.parse_args()
    if opts.ops:
        ops_counts(opts)
    elif opts.callgrind:
        callgrind_all(opts)
    else:
        time_all(opts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
