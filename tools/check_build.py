#!/usr/bin/env python3
"""Checks properties of a build that no test inside it can see.

- The simulator is a 32-bit ELF, so words and records have the board's sizes.
- The firmware has no static constructors: type records, tables and constant
  objects are compile-time data.
Prints one line per failed check and ends with "N passed, N failed".
"""
import argparse
import os
import subprocess
import sys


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
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
