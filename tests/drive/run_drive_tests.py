#!/usr/bin/env python3
"""Drive tests: programs run with the internal flash drive mounted
(`velmora run --flash`), checked from outside with dosfstools and mtools.

  - a blank flash gets a volume labelled VELMORA with exactly the default files;
  - the write rules of storage.remount and the os functions on the drive;
  - power cuts: the burst of burst.py runs once per flash program and erase,
    with power cut during that operation; the drive must then mount as the
    same volume, `fsck.fat -n` must find nothing but lost clusters, every file
    the program was told is on the drive must read back byte for byte, and a
    program must list, read and write the drive without crashing;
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
DRIVE_BLOCKS = 5096
JOURNAL_PAGE = PART_OFFSET + DRIVE_BLOCKS * 512  # then the scratch page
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


def fsck_problems(image, after_cut=False):
    """fsck.fat's findings other than lost clusters, which FAT's design allows.
    After a power cut two more are the marks of a sync cut between its
    sectors, and lose nothing: the second FAT not yet updated from the first,
    and a file's chain already grown for data its directory entry does not
    count yet (its synced length and content are checked by the caller)."""
    proc = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
    lines = [l for l in (proc.stdout + proc.stderr).splitlines()[1:] if l.strip()]
    bad = []
    for k, line in enumerate(lines):
        if re.search(r"\d+ files, \d+/\d+ clusters|Leaving filesystem unchanged|lost cluster|"
                     r"Reclaim|^\s+Will |chains?\.?$|Free cluster summary", line, re.I):
            continue
        if after_cut and re.match(r"FATs differ but appear to be intact\.$|  Using first FAT\.$|"
                                  r"  File size is \d+ bytes, cluster chain length is > \d+ bytes\.$|"
                                  r"  Truncating file to \d+ bytes\.$", line):
            continue
        if after_cut and line.startswith("/") and k + 1 < len(lines) and \
                re.match(r"  File size is \d+ bytes, cluster chain length is > ", lines[k + 1]):
            continue  # the name of such a file
        bad.append(line)
    if proc.returncode not in (0, 1):
        bad.append("fsck.fat exit status %d" % proc.returncode)
    return bad


def content(name, version, length):
    unit = ("%s:%d;" % (name, version)).encode()
    return (unit * (length // len(unit) + 1))[:length]


def promises(log_text):
    """What each file the burst was told about may read back as, from its log:
    a list of (name, version, length), any of which is right."""
    state, renaming = {}, None
    for line in log_text.splitlines():
        w = line.split()
        if not w:
            continue
        if w[0] == "S":
            state[w[1]] = [(w[2], int(w[3]), int(w[4]))]
        elif w[0] == "F":
            if state.get(w[1]):
                state[w[1]] = state[w[1]] + [(w[2], int(w[3]), int(w[4]))]
        elif w[0] in ("W", "X"):
            state[w[1]] = None
        elif w[0] == "r":
            renaming = state.get(w[1])
            state[w[1]] = None
            state[w[2]] = None
        elif w[0] == "R":
            state[w[2]] = renaming
    return {p: v for p, v in state.items() if v}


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


def boot_sector(flash):
    with open(flash, "rb") as f:
        f.seek(PART_OFFSET)
        return f.read(512)


def synced_files_lost(image, log_text, tmp):
    """The first file the burst was told is on the drive that does not read
    back byte for byte, as a message, or None."""
    out = tempfile.mkdtemp(dir=tmp)
    try:
        subprocess.run(["mcopy", "-s", "-n", "-i", image, "::*", out], capture_output=True,
                       stdin=subprocess.DEVNULL)
        for path, versions in sorted(promises(log_text).items()):
            try:
                with open(out + path, "rb") as f:
                    got = f.read()
            except OSError:
                got = b""
            if all(got != content(*v) for v in versions):
                return "%s reads back %d bytes, not the %s synced" % (
                    path, len(got), " or ".join(str(v[2]) for v in versions))
        return None
    finally:
        shutil.rmtree(out)


def one_cut(velmora, base, tmp, op, n):
    """What went wrong at one cut point, or None. After the cut the drive is
    mounted again (which finishes an interrupted page rewrite); it must be the
    same volume, not a fresh one, with nothing for fsck but lost clusters and
    every synced file intact; then a program lists, reads and writes it."""
    flash = os.path.join(tmp, "cut-%s-%d.bin" % (op, n))
    image = flash + ".img"
    where = "%s:%d" % (op, n)
    shutil.copyfile(base, flash)
    try:
        proc = run(velmora, flash, "burst.py", "--cut-power-at", where)
        if proc.returncode != 99:
            return "%s: no power cut (status %d)" % (where, proc.returncode)
        mount = run(velmora, flash, os.devnull)
        if mount.returncode != 0:
            return "%s: the drive does not mount: %s" % (where, mount.stderr[-300:])
        if boot_sector(flash) != boot_sector(base):
            return "%s: the drive was made afresh" % where
        partition(flash, image)
        problems = fsck_problems(image, after_cut=True)
        if problems:
            return "%s: fsck: %s" % (where, "; ".join(problems[:3]))
        lost = synced_files_lost(image, proc.stdout.decode(), tmp)
        if lost:
            return "%s: %s" % (where, lost)
        why = walk_ok(velmora, flash)
        return "%s: after the cut: %s" % (where, why) if why else None
    finally:
        for p in (flash, image):
            if os.path.exists(p):
                os.remove(p)


def cut_points(trace, every):
    """The programs and erases to cut power at, from the burst's flash trace:
    with `every`, all of them; else every erase, every program of the
    journal's records, and the first, middle and last of each run of
    programs into one page (the blocks of one page image, or new data in
    erased space), between which a cut finds the same kind of state."""
    ops = [w[1:3] for w in (line.split() for line in trace.splitlines())
           if len(w) == 4 and w[0] == "flash:" and w[1] in ("program", "erase")]
    points, runs, count = [], [], {"program": 0, "erase": 0}
    for op, address in ops:
        count[op] += 1
        address = int(address, 16)
        if op == "erase" or every or JOURNAL_PAGE <= address < JOURNAL_PAGE + 4096:
            points.append((op, count[op]))
            runs.append(None)
        elif runs and runs[-1] is not None and runs[-1][0] == address // 4096:
            runs[-1][2] = count[op]
        else:
            runs.append([address // 4096, count[op], count[op]])
    for r in runs:
        if r is not None:
            points += [("program", r[1]), ("program", (r[1] + r[2]) // 2), ("program", r[2])]
    return sorted(set(points)), count["erase"], count["program"]


def test_power_cuts(suite, velmora, tmp, jobs, every):
    base = os.path.join(tmp, "base.bin")
    run(velmora, base, os.devnull)  # a fresh drive with its default files
    counted = shutil.copyfile(base, os.path.join(tmp, "count.bin"))
    proc = run(velmora, counted, "burst.py", "--flash-trace")
    points, erases, programs = cut_points(proc.stderr.decode(), every)
    if not points:
        suite.check("power cuts", False, "no flash trace: %r" % proc.stderr[-300:])
        return
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        failures = [r for r in pool.map(lambda p: one_cut(velmora, base, tmp, *p), points) if r]
    print("power cuts: %d cut points of %d erases and %d programs, %d failed"
          % (len(points), erases, programs, len(failures)))
    for f in failures[:10]:
        print("  " + f)
    suite.check("power cuts", not failures, "%d of %d cut points" % (len(failures), len(points)))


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
    for f in failures[:int(os.environ.get("SHOW", "10"))]:
        print("  " + f)
    suite.check("corrupt images", not failures, "%d of %d images" % (len(failures), count))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    ap.add_argument("--fuzz", type=int, default=0, help="only the corrupt-image loop, with this many images")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--every-cut", action="store_true",
                    help="cut power at every program of the burst, not one per run of programs into a page")
    opts = ap.parse_args()
    velmora = os.path.abspath(opts.velmora)
    suite = Suite()
    with tempfile.TemporaryDirectory() as tmp:
        if opts.fuzz:
            test_fuzz(suite, velmora, tmp, opts.fuzz, opts.jobs)
        else:
            test_defaults(suite, velmora, tmp)
            test_programs(suite, velmora, tmp)
            test_power_cuts(suite, velmora, tmp, opts.jobs, opts.every_cut)
    print("%d passed, %d failed" % (suite.passed, suite.failed))
    return 1 if suite.failed else 0


if __name__ == "__main__":
    sys.exit(main())
