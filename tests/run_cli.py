#!/usr/bin/env python3
"""Checks the simulator's command line beyond `run FILE.py`: the developer
tools survive a heap that needs collecting, and size options out of range are
refused with a message instead of reaching the heap and the stacks.

Usage: run_cli.py --velmora PATH_TO_BINARY
Prints one line per failure and ends with "N passed, N failed".
"""
import argparse
import os
import subprocess
import sys
import tempfile

# Enough statements that the tools' heaps need several collections.
BIG_SOURCE = "x = 1\n" * 3000


def cases(tmp):
    big = os.path.join(tmp, "big.py")
    with open(big, "w") as f:
        f.write(BIG_SOURCE)
    one = os.path.join(tmp, "one.py")
    with open(one, "w") as f:
        f.write("print('ran')\n")
    refused = "must be between 256 and 67108864 bytes"
    # (name, argv, expected status, text expected in stdout or stderr)
    return [
        ("tokens of a long file", ["tokens", big], 0, "NAME"),
        ("parse of a long file", ["parse", big], 0, "expr_stmt"),
        ("dis of a long file", ["dis", big], 0, "STORE_NAME"),
        ("heap start of 1", ["run", "--heap-start", "1", one], 2, refused),
        ("pystack of 1", ["run", "--pystack", "1", one], 2, refused),
        ("port heap of 2 GiB", ["run", "--port-heap", "2147483648", one], 2, refused),
        ("negative size", ["run", "--port-heap", "-5", one], 2, "bad size -5"),
        ("size beyond 64 bits", ["run", "--heap-start", "99999999999999999999999", one], 2, "bad size"),
        ("sizes in range", ["run", "--heap-start", "256", "--pystack", "4096", "--port-heap", "200000", one], 0,
         "ran"),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    velmora = os.path.abspath(ap.parse_args().velmora)
    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, argv, want_status, want_text in cases(tmp):
            proc = subprocess.run([velmora] + argv, capture_output=True, timeout=120, cwd=tmp)
            text = proc.stdout.decode("utf-8", "replace") + proc.stderr.decode("utf-8", "replace")
            if proc.returncode == want_status and want_text in text:
                passed += 1
                continue
            failed += 1
            print("FAIL %s: status %d (expected %d), looked for %r in\n    %r"
                  % (name, proc.returncode, want_status, want_text, text[-400:]))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
