#!/usr/bin/env python3
"""Runs the script tests: each tests/py/**/*.py file runs with `velmora run`.

What a test must print comes from, in this order:
  - FILE.exp beside it: the firmware's exact output;
  - `# expect: <line>` comments in the file: the output lines, in order;
  - otherwise CPython: the output of python3 running the same file, now.
Comments that change a test: `# expect exit: N` (exit status, default 0),
`# args: ...` (options for `velmora run`), `# skip: <reason>`.
Files and folders starting with `_` are modules for the tests to import.
Each failure shows the first differing line. Ends with "N passed, N failed".
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CPYTHON = "/usr/bin/python3"
TIMEOUT = 120


def directives(source):
    expect, args, skip, status = [], [], None, None
    for line in source.splitlines():
        m = re.search(r"#\s*expect:\s?(.*)$", line)
        if m:
            expect.append(m.group(1))
            continue
        m = re.search(r"#\s*expect exit:\s*(\d+)", line)
        if m:
            status = int(m.group(1))
        m = re.match(r"\s*#\s*args:\s*(.*)$", line)
        if m:
            args += m.group(1).split()
        m = re.match(r"\s*#\s*skip:\s*(.*)$", line)
        if m:
            skip = m.group(1)
    return expect, args, skip, status


def first_difference(want, got):
    want_lines, got_lines = want.split("\n"), got.split("\n")
    for i in range(max(len(want_lines), len(got_lines))):
        w = want_lines[i] if i < len(want_lines) else "<end of output>"
        g = got_lines[i] if i < len(got_lines) else "<end of output>"
        if w != g:
            return "line %d:\n    expected: %r\n    got:      %r" % (i + 1, w, g)
    return "outputs differ"


def run_test(velmora, path):
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    expect, args, skip, status = directives(source)
    if skip is not None:
        return None, "skipped: " + skip
    exp_file = os.path.splitext(path)[0] + ".exp"
    if os.path.exists(exp_file):
        with open(exp_file, encoding="utf-8") as f:
            want = f.read()
        want_status = status or 0
    elif expect:
        want = "".join(line + "\n" for line in expect)
        want_status = status or 0
    else:
        ref = subprocess.run([CPYTHON, path], capture_output=True, timeout=TIMEOUT,
                             cwd=os.path.dirname(path))
        want = ref.stdout.decode("utf-8", "replace")
        want_status = ref.returncode if status is None else status
    try:
        proc = subprocess.run([velmora, "run"] + args + [os.path.basename(path)], capture_output=True,
                              timeout=TIMEOUT, cwd=os.path.dirname(path))
    except subprocess.TimeoutExpired:
        return False, "timed out after %d s" % TIMEOUT
    got = proc.stdout.decode("utf-8", "replace")
    if got != want:
        return False, first_difference(want, got) + stderr_tail(proc)
    if proc.returncode != want_status:
        return False, "exit status %d, expected %d%s" % (proc.returncode, want_status, stderr_tail(proc))
    return True, ""


def stderr_tail(proc):
    err = proc.stderr.decode("utf-8", "replace").strip()
    return ("\n    stderr: " + err[-800:]) if err else ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    ap.add_argument("tests", nargs="*", help="test files (default: all under tests/py)")
    opts = ap.parse_args()
    paths = [os.path.abspath(p) for p in opts.tests]
    if not paths:
        for root, dirs, files in os.walk(os.path.join(HERE, "py")):
            # Folders starting with `_` hold modules that tests import.
            dirs[:] = [d for d in dirs if not d.startswith("_")]
            paths += [os.path.join(root, f) for f in files if f.endswith(".py") and not f.startswith("_")]
    passed = failed = 0
    for path in sorted(paths):
        ok, why = run_test(os.path.abspath(opts.velmora), path)
        rel = os.path.relpath(path, HERE)
        if ok is None:
            continue
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL %s: %s" % (rel, why))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
