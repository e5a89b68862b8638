#!/usr/bin/env python3
"""Checks properties of a build that no test inside it can see.

- The simulator is a 32-bit ELF, so words and records have the board's sizes.
- The firmware has no static constructors: type records, tables and constant
  objects are compile-time data.
- The interned-string generator is deterministic: runs with the sources listed
  in another order and another string-hash seed give the build's own tables.
Prints one line per failed check and ends with "N passed, N failed".
"""
import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QSTR_OUTPUTS = ("qstrdefs.generated.h", "qstr_pool.generated.cpp")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def qstr_tables_reproducible(build):
    """Returns the output files whose regenerated text differs from the build's."""
    with open(os.path.join(build, "qstr_sources.txt")) as f:
        sources = [l for l in f.read().splitlines() if l]
    differ = set()
    with tempfile.TemporaryDirectory() as tmp:
        for run, (order, seed) in enumerate(((sources[::-1], "1"), (sources, "12345"))):
            listing = os.path.join(tmp, "sources%d.txt" % run)
            with open(listing, "w") as f:
                f.write("\n".join(order) + "\n")
            out = os.path.join(tmp, "out%d" % run)
            subprocess.run([sys.executable, os.path.join(ROOT, "py", "make_qstrdefs.py"),
                            "--sources", listing, "--extra", os.path.join(ROOT, "py", "qstrdefs.txt"),
                            "--out", out], check=True, env=dict(os.environ, PYTHONHASHSEED=seed))
            for name in QSTR_OUTPUTS:
                if read(os.path.join(out, name)) != read(os.path.join(build, "genhdr", "genhdr", name)):
                    differ.add(name)
    return sorted(differ)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="a preset's build folder")
    opts = ap.parse_args()
    passed = failed = 0
    velmora = os.path.join(opts.build, "velmora")
    core = os.path.join(opts.build, "libvelmora_core.a")

    with open(velmora, "rb") as f:
        head = f.read(5)
    if head == b"\x7fELF\x01":
        passed += 1
    else:
        failed += 1
        print("FAIL %s is not a 32-bit ELF file" % velmora)

    syms = subprocess.run(["nm", "-A", core], capture_output=True, text=True).stdout
    ctors = [l for l in syms.splitlines() if "_GLOBAL__sub_I" in l]
    if ctors:
        failed += 1
        print("FAIL static constructors in the firmware:\n  " + "\n  ".join(ctors[:20]))
    else:
        passed += 1

    differ = qstr_tables_reproducible(opts.build)
    if differ:
        failed += 1
        print("FAIL the interned-string tables do not regenerate identically: " + ", ".join(differ))
    else:
        passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
