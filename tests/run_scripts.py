#!/usr/bin/env python3
"""Runs the script tests: each tests/py/**/*.py file runs with `velmora run`.

What a test must print comes from, in this order:
  - FILE.exp beside it: the firmware's exact output;
  - `# expect: <line>` comments in the file: the output lines, in order;
  - otherwise CPython: the output of python3 running the same file, now.
Comments that change a test: `# expect exit: N` (exit status, default 0),
`# args: ...` (options for `velmora run`), `# stdin: <Python bytes literal>`
(what the program reads from its console), `# skip: <reason>`,
`# requires: MODULE` (skipped where the build lacks that module, such as the
test-only `_faultinject` in the release build), and
`# variant: ...`: one run per such line, with those options added to `# args:`
and the same expected output (instead of near-copies of a file).
A CPython reference must run cleanly (nothing on stderr, status 0 unless the
file says `# expect exit:`); its version is printed first.
Files and folders starting with `_` are modules for the tests to import.
Files run in parallel (--jobs, default the processor count). Each failure shows
the first differing line. Ends with "N passed, N failed, N skipped".

With --precompiled each test instead runs as an imported module twice, from
its source and from the .olc file that `velmora compile` makes of it, and the
two runs must print the same (but for the module's __file__) and end with the
same status; a file that does not compile must be reported by the compiler as
the import reported it.
"""
import argparse
import ast
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
CPYTHON = "/usr/bin/python3"
TIMEOUT = 120


def console_input(source):
    m = re.search(r"^\s*#\s*stdin:\s*(.*)$", source, re.M)
    return ast.literal_eval(m.group(1)) if m else None


def directives(source):
    expect, args, skip, status, variants, requires = [], [], None, None, [], []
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
        m = re.match(r"\s*#\s*variant:\s*(.*)$", line)
        if m:
            variants.append(m.group(1).split())
        m = re.match(r"\s*#\s*requires:\s*(\w+)\s*$", line)
        if m:
            requires.append(m.group(1))
    return expect, args, skip, status, variants or [[]], requires


_modules_present = {}
_modules_lock = threading.Lock()


def build_has_module(velmora, name):
    """Whether `import name` works on this build (asked once per module)."""
    with _modules_lock:
        if name not in _modules_present:
            proc = subprocess.run([velmora, "run", "/dev/stdin"], input=("import %s\n" % name).encode(),
                                  capture_output=True, timeout=TIMEOUT)
            _modules_present[name] = proc.returncode == 0
        return _modules_present[name]


def first_difference(want, got):
    want_lines, got_lines = want.split("\n"), got.split("\n")
    for i in range(max(len(want_lines), len(got_lines))):
        w = want_lines[i] if i < len(want_lines) else "<end of output>"
        g = got_lines[i] if i < len(got_lines) else "<end of output>"
        if w != g:
            return "line %d:\n    expected: %r\n    got:      %r" % (i + 1, w, g)
    return "outputs differ"


def run_test(velmora, path):
    """Returns [(label, ok, why)], one per variant; ok is None when skipped."""
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    expect, args, skip, status, variants, requires = directives(source)
    if skip is not None:
        return [("", None, "skipped: " + skip)]
    for name in requires:
        if not build_has_module(velmora, name):
            return [("", None, "skipped: this build has no module %s" % name)]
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
        # A reference that crashed or warned is no reference.
        if ref.returncode != (status or 0) or (ref.stderr and status is None):
            return [("", False, "CPython did not run cleanly (status %d)%s" % (ref.returncode, stderr_tail(ref)))]
    results = []
    for variant in variants:
        label = " [%s]" % " ".join(variant) if variant else ""
        try:
            proc = subprocess.run([velmora, "run"] + args + variant + [os.path.basename(path)],
                                  capture_output=True, timeout=TIMEOUT, cwd=os.path.dirname(path),
                                  input=console_input(source))
        except subprocess.TimeoutExpired:
            results.append((label, False, "timed out after %d s" % TIMEOUT))
            continue
        got = proc.stdout.decode("utf-8", "replace")
        if got != want:
            results.append((label, False, first_difference(want, got) + stderr_tail(proc)))
        elif proc.returncode != want_status:
            results.append((label, False, "exit status %d, expected %d%s" % (proc.returncode, want_status,
                                                                             stderr_tail(proc))))
        else:
            results.append((label, True, ""))
    return results


def run_velmora(velmora, argv, cwd):
    try:
        return subprocess.run([velmora] + argv, capture_output=True, timeout=TIMEOUT, cwd=cwd)
    except subprocess.TimeoutExpired:
        return None


def run_precompiled(velmora, path):
    """The test imported from its source, then from its .olc file: the module
    sits in a folder of its own (so its name clashes with no built-in module)
    under the same path in both runs, so tracebacks name the same file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    _, args, skip, _, _, requires = directives(source)
    if skip is not None:
        return [("", None, "skipped: " + skip)]
    for name in requires:
        if not build_has_module(velmora, name):
            return [("", None, "skipped: this build has no module %s" % name)]
    # Short paths: the firmware's import builds them in a 96-byte buffer, and a
    # path too long would fail both runs alike.
    tmp = tempfile.mkdtemp(prefix="olc", dir="/tmp")
    try:
        mod_dir = os.path.join(tmp, "m")
        os.mkdir(mod_dir)
        name = "t_" + os.path.splitext(os.path.basename(path))[0]
        mod_src = os.path.join(mod_dir, name + ".py")
        if len(mod_src) + 2 > 96:
            return [("", False, "module path %s too long for the firmware's import" % mod_src)]
        shutil.copyfile(path, mod_src)
        driver = os.path.join(tmp, "driver.py")
        with open(driver, "w") as f:
            f.write("import sys\nsys.path.insert(0, %r)\nimport %s\n" % (mod_dir, name))
        cwd = os.path.dirname(path)
        from_source = run_velmora(velmora, ["run"] + args + [driver], cwd)
        if from_source is None:
            return [("", False, "timed out after %d s" % TIMEOUT)]
        compiled = subprocess.run([velmora, "compile", mod_src], capture_output=True, timeout=TIMEOUT)
        if compiled.returncode != 0:
            # A file that does not compile: the compiler must report it as the
            # import did, the importer's own frame aside.
            driver_frame = '  File "%s", line 3, in <module>\n' % driver
            want = from_source.stdout.decode("utf-8", "replace").replace("\r\n", "\n").replace(driver_frame, "")
            got = compiled.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
            if got != want or compiled.returncode != 1 or from_source.returncode != 1:
                return [("", False, "velmora compile (status %d) did not report what the import did\n%s" % (
                    compiled.returncode, first_difference(want, got)))]
            return [("", True, "")]
        os.remove(mod_src)
        from_olc = run_velmora(velmora, ["run"] + args + [driver], cwd)
        if from_olc is None:
            return [("", False, "timed out after %d s" % TIMEOUT)]
        want = from_source.stdout.decode("utf-8", "replace")
        # The module's __file__ is the one thing meant to differ.
        got = from_olc.stdout.decode("utf-8", "replace").replace(mod_src[:-3] + ".olc", mod_src)
        if got != want:
            return [("", False, first_difference(want, got) + stderr_tail(from_olc))]
        if from_olc.returncode != from_source.returncode:
            return [("", False, "exit status %d, from source %d%s" % (from_olc.returncode, from_source.returncode,
                                                                       stderr_tail(from_olc)))]
        return [("", True, "")]
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def stderr_tail(proc):
    err = proc.stderr.decode("utf-8", "replace").strip()
    return ("\n    stderr: " + err[-800:]) if err else ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--precompiled", action="store_true",
                    help="compare each test imported from source and from its .olc file")
    ap.add_argument("tests", nargs="*", help="test files (default: all under tests/py)")
    opts = ap.parse_args()
    version = subprocess.run([CPYTHON, "--version"], capture_output=True, text=True)
    if version.returncode != 0:
        print("FAIL the reference %s does not run" % CPYTHON)
        print("0 passed, 1 failed, 0 skipped")
        return 1
    print("reference: %s %s" % (CPYTHON, (version.stdout or version.stderr).strip()))
    paths = [os.path.abspath(p) for p in opts.tests]
    if not paths:
        for root, dirs, files in os.walk(os.path.join(HERE, "py")):
            # Folders starting with `_` hold modules that tests import.
            dirs[:] = [d for d in dirs if not d.startswith("_")]
            paths += [os.path.join(root, f) for f in files if f.endswith(".py") and not f.startswith("_")]
    paths.sort()
    velmora = os.path.abspath(opts.velmora)
    run = run_precompiled if opts.precompiled else run_test
    passed = failed = skipped = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        # Results are reported in file order whatever order they finish in.
        for path, results in zip(paths, pool.map(lambda p: run(velmora, p), paths)):
            rel = os.path.relpath(path, HERE)
            for label, ok, why in results:
                if ok is None:
                    skipped += 1
                    print("SKIP %s: %s" % (rel, why[len("skipped: "):]))
                elif ok:
                    passed += 1
                else:
                    failed += 1
                    print("FAIL %s%s: %s" % (rel, label, why))
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
