#!/usr/bin/env python3
"""Drive tests: programs run with the internal flash drive mounted
(`velmora run --flash`), checked from outside with dosfstools and mtools.

  - a blank flash gets a volume labelled VELMORA with exactly the default files;
  - the write rules of storage.remount and the os functions on the drive;
  - power cuts: the burst of burst.py runs once per flash program and erase,
    with power cut during that operation; a program must then list and read
    the drive without crashing; cut points after which `fsck.fat -n` finds
    damage (lost clusters aside) or a file the program was told is on the
    drive does not read back byte for byte are counted and shown;
  - with --fuzz N: N flash images with random damage in the drive's first
    sectors, each listed and read by a program that must end normally or with
    an OSError, never a crash or a hang (run it on the sanitizer build).
Ends with "N passed, N failed".
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
PART_OFFSET = 0x181000
DRIVE_BLOCKS = 5104
TIMEOUT = 60


def run(velmora, flash, program, *extra):
    return subprocess.run([velmora, "run", "--flash", flash] + list(extra) + [program],
                          capture_output=True, timeout=TIMEOUT, cwd=HERE)


def partition(flash, out):
    with open(flash, "rb") as f:
        f.seek(PART_OFFSET)
        data = f.read(DRIVE_BLOCKS * 512)
    with open(out, "wb") as f:
        f.write(data)


def fsck_problems(image):
    """fsck.fat's findings other than lost clusters, which FAT's design allows."""
    proc = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
    lines = [l for l in (proc.stdout + proc.stderr).splitlines()[1:] if l.strip()]
    bad = []
    for line in lines:
        if re.search(r"\d+ files, \d+/\d+ clusters|Leaving filesystem unchanged|lost cluster|"
                     r"Reclaim|^\s+Will |chains?\.?$|Free cluster summary", line, re.I):
            continue
        bad.append(line)
    if proc.returncode not in (0, 1):
        bad.append("fsck.fat exit status %d" % proc.returncode)
    return bad


def content(name, version, length):
    unit = ("%s:%d;" % (name, version)).encode()
    return (unit * (length // len(unit) + 1))[:length]


def promises(log_text):
    """The files the burst was told are on the drive, from its log."""
    state = {}
    for line in log_text.splitlines():
        w = line.split()
        if not w:
            continue
        if w[0] == "S":
            state[w[1]] = (w[2], int(w[3]), int(w[4]))
        elif w[0] in ("W", "X"):
            state[w[1]] = None
        elif w[0] == "r":
            state[w[1]] = None
            state[w[2]] = None
        elif w[0] == "R":
            pass  # the renamed file is promised again by its next sync
    return {p: v for p, v in state.items() if v is not None}


class Suite:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, name, ok, why=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL %s: %s" % (name, why))


def test_defaults(suite, velmora, tmp):
    flash = os.path.join(tmp, "fresh.bin")
    proc = run(velmora, flash, "defaults.py")
    with open(os.path.join(HERE, "defaults.exp"), "rb") as f:
        want = f.read()
    suite.check("defaults", proc.stdout == want and proc.returncode == 0,
                "got %r (status %d) %s" % (proc.stdout, proc.returncode, proc.stderr[-300:]))
    image = os.path.join(tmp, "fresh.img")
    partition(flash, image)
    problems = fsck_problems(image)
    suite.check("defaults fsck", not problems, "; ".join(problems))
    label = subprocess.run(["mlabel", "-s", "-i", image, "::"], capture_output=True, text=True).stdout
    suite.check("defaults label", "VELMORA" in label, label)
    listing = subprocess.run(["mdir", "-a", "-i", image, "::/sd"], capture_output=True, text=True).stdout
    suite.check("defaults times", "2016-09-01  16:43" in listing, listing)


def test_programs(suite, velmora, tmp):
    """Programs with an expected output, each on a fresh drive."""
    for name in ("write_rules", "os_module"):
        flash = os.path.join(tmp, name + ".bin")
        proc = run(velmora, flash, name + ".py")
        with open(os.path.join(HERE, name + ".exp"), "rb") as f:
            want = f.read()
        suite.check(name, proc.stdout == want, "got %r %s" % (proc.stdout, proc.stderr[-300:]))


def walk_ok(velmora, flash):
    """None when a program listing and reading the damaged drive ends normally
    (or the drive is refused cleanly as unmountable), else what went wrong."""
    try:
        proc = run(velmora, flash, "walk.py")
    except subprocess.TimeoutExpired:
        return "hung"
    out = proc.stdout.decode("utf-8", "replace")
    if proc.returncode == 2 and "can neither be mounted nor created" in proc.stderr.decode():
        return None
    if proc.returncode != 0 or not out.endswith("walked\n"):
        return "status %d, %s %s" % (proc.returncode, out[-200:], proc.stderr[-400:])
    return None


def one_cut(velmora, base, tmp, op, n):
    """(harness or robustness failure, data loss) for one cut point."""
    flash = os.path.join(tmp, "cut-%s-%d.bin" % (op, n))
    shutil.copyfile(base, flash)
    try:
        proc = run(velmora, flash, "burst.py", "--cut-power-at", "%s:%d" % (op, n))
        if proc.returncode != 99:
            return "%s:%d: no power cut (status %d)" % (op, n, proc.returncode), None
        image = flash + ".img"
        partition(flash, image)
        loss = None
        problems = fsck_problems(image)
        if problems:
            loss = "%s:%d: fsck: %s" % (op, n, "; ".join(problems[:3]))
        else:
            for path, (name, version, length) in sorted(promises(proc.stdout.decode()).items()):
                got = subprocess.run(["mtype", "-i", image, "::" + path], capture_output=True).stdout
                if got != content(name, version, length):
                    loss = "%s:%d: %s reads back %d bytes, not the %d synced" % (op, n, path, len(got), length)
                    break
        why = walk_ok(velmora, flash)
        return ("%s:%d: after the cut: %s" % (op, n, why) if why else None), loss
    finally:
        for p in (flash, flash + ".img"):
            if os.path.exists(p):
                os.remove(p)


def test_power_cuts(suite, velmora, tmp, jobs):
    base = os.path.join(tmp, "base.bin")
    run(velmora, base, os.devnull)  # a fresh drive with its default files
    counted = shutil.copyfile(base, os.path.join(tmp, "count.bin"))
    proc = run(velmora, counted, "burst.py", "--flash-stats")
    m = re.search(r"flash: (\d+) page erases, (\d+) programs", proc.stderr.decode())
    if not m:
        suite.check("power cuts", False, "no flash counts: %r" % proc.stderr[-300:])
        return
    erases, programs = int(m.group(1)), int(m.group(2))
    points = [("erase", i) for i in range(1, erases + 1)] + [("program", i) for i in range(1, programs + 1)]
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda p: one_cut(velmora, base, tmp, *p), points))
    broken = [r[0] for r in results if r[0]]
    losses = [r[1] for r in results if r[1]]
    # FIXME: a page write-back erases blocks that hold synced data before it
    # programs them again, and the drive has no room for a journal that
    # would survive a cut there: such cut points are counted, not failed.
    damaged = sum(1 for l in losses if ": fsck: " in l)
    print("power cuts: %d cut points (%d erases, %d programs); volume damaged at %d, synced data lost at %d more"
          % (len(points), erases, programs, damaged, len(losses) - damaged))
    for f in losses[:5]:
        print("  " + f)
    for f in broken[:10]:
        print("  " + f)
    suite.check("power cuts", not broken, "%d of %d cut points" % (len(broken), len(points)))


def one_fuzz(velmora, base, tmp, seed):
    rng = random.Random(seed)
    flash = os.path.join(tmp, "fuzz-%d.bin" % seed)
    with open(base, "rb") as f:
        data = bytearray(f.read())
    # Boot sector, FATs and the root directory are the first 40 sectors.
    for _ in range(rng.randint(1, 24)):
        pos = PART_OFFSET + rng.randrange(40 * 512) if rng.random() < 0.9 else \
            PART_OFFSET + rng.randrange(DRIVE_BLOCKS * 512)
        data[pos] = rng.randrange(256) if rng.random() < 0.7 else rng.choice((0, 0xFF, data[pos] ^ 0x80))
    with open(flash, "wb") as f:
        f.write(data)
    try:
        why = walk_ok(velmora, flash)
        return "seed %d: %s" % (seed, why) if why else None
    finally:
        os.remove(flash)


def test_fuzz(suite, velmora, tmp, count, jobs):
    base = os.path.join(tmp, "fuzzbase.bin")
    run(velmora, base, "burst.py")
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda s: one_fuzz(velmora, base, tmp, s), range(count)))
    failures = [r for r in results if r]
    for f in failures[:10]:
        print("  " + f)
    suite.check("corrupt images", not failures, "%d of %d images" % (len(failures), count))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    ap.add_argument("--fuzz", type=int, default=0, help="only the corrupt-image loop, with this many images")
    ap.add_argument("--jobs", type=int, default=2)
    opts = ap.parse_args()
    velmora = os.path.abspath(opts.velmora)
    suite = Suite()
    with tempfile.TemporaryDirectory() as tmp:
        if opts.fuzz:
            test_fuzz(suite, velmora, tmp, opts.fuzz, opts.jobs)
        else:
            test_defaults(suite, velmora, tmp)
            test_programs(suite, velmora, tmp)
            test_power_cuts(suite, velmora, tmp, opts.jobs)
    print("%d passed, %d failed" % (suite.passed, suite.failed))
    return 1 if suite.failed else 0


if __name__ == "__main__":
    sys.exit(main())
