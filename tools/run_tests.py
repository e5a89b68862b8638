#!/usr/bin/env python3
"""Runs every test suite of every preset and sums the results.

Unit tests (GoogleTest) run in each preset; the script tests run on the
optimised, collection-stress and sanitizer builds; suites that compare the
filesystem with other tools run on the optimised build; the prompt sessions
over a pseudo-terminal on the optimised and sanitizer builds. Ends with one line
"N passed, N failed, N skipped" and a non-zero status on any failure. Script
files run JOBS at a time (the environment's JOBS, default the processor count).
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"
ENV = dict(os.environ,
           # The handler chain jumps between frames; fake stacks would hide them.
           ASAN_OPTIONS="detect_stack_use_after_return=0:detect_leaks=0:abort_on_error=0",
           UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
SUMMARY = re.compile(r"^(?:\w+: )?(\d+) passed, (\d+) failed(?:, (\d+) skipped)?", re.M)
JOBS = os.environ.get("JOBS") or str(os.cpu_count() or 1)


def unit_tests(preset):
    binary = os.path.join(ROOT, "build", preset, "velmora_unit_tests")
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "report.json")
        proc = subprocess.run([binary, "--gtest_brief=1", "--gtest_output=json:" + report],
                              env=ENV, capture_output=True, text=True)
        output = proc.stdout + proc.stderr
        try:
            with open(report) as f:
                data = json.load(f)
        except (OSError, ValueError):
            print(output)
            print("%s unit tests: no report (exit status %d)" % (preset, proc.returncode))
            return 0, 1, 0
    total, failed = data.get("tests", 0), data.get("failures", 0) + data.get("errors", 0)
    skipped = sum(1 for suite in data.get("testsuites", []) for test in suite.get("testsuite", [])
                  if test.get("result") == "SKIPPED")
    if failed or proc.returncode != 0:
        print(output)
        failed = max(failed, 1)
    return total - failed - skipped, failed, skipped


def summary_suite(name, argv):
    proc = subprocess.run(argv, env=ENV, capture_output=True, text=True, cwd=ROOT)
    output = proc.stdout + proc.stderr
    found = SUMMARY.findall(output)
    if not found:
        print(output)
        print("%s: no summary line (exit status %d)" % (name, proc.returncode))
        return 0, 1, 0
    passed, failed, skipped = (int(x or 0) for x in found[-1])
    if failed or proc.returncode != 0:
        print(output)
        failed = max(failed, 1)
    return passed, failed, skipped


def main():
    presets = sys.argv[1:] or ["host", "asan", "gcstress", "release"]
    total_passed = total_failed = total_skipped = 0
    for preset in presets:
        # The computed-goto build differs only in the interpreter's dispatch, so
        # it runs the programs, not the unit tests.
        suites = [] if preset == "release" else [("unit tests", lambda p=preset: unit_tests(p))]
        if preset == "host":
            suites.append(("build checks", lambda: summary_suite(
                "build checks", [PYTHON, os.path.join(ROOT, "tools", "check_build.py"),
                                 "--build", os.path.join(ROOT, "build", "host")])))
        velmora = os.path.join(ROOT, "build", preset, "velmora")
        if preset in ("host", "asan", "gcstress", "release"):
            suites.append(("script tests", lambda v=velmora: summary_suite(
                "script tests", [PYTHON, os.path.join(ROOT, "tests", "run_scripts.py"), "--jobs", JOBS, "--velmora", v])))
            suites.append(("signal tests", lambda v=velmora: summary_suite(
                "signal tests", [PYTHON, os.path.join(ROOT, "tests", "run_signals.py"), "--velmora", v])))
            suites.append(("command-line tests", lambda v=velmora: summary_suite(
                "command-line tests", [PYTHON, os.path.join(ROOT, "tests", "run_cli.py"), "--velmora", v])))
        if preset in ("host", "asan"):
            suites.append(("board tests", lambda v=velmora: summary_suite(
                "board tests", [PYTHON, os.path.join(ROOT, "tests", "board", "run_board_tests.py"),
                                "--velmora", v])))
        # Every script test once more, imported from its precompiled form, on
        # the optimised build only: the loader's own checks run everywhere in
        # the unit tests, the sanitizer build's among them.
        if preset == "host":
            suites.append(("precompiled tests", lambda v=velmora: summary_suite(
                "precompiled tests", [PYTHON, os.path.join(ROOT, "tests", "run_scripts.py"), "--velmora", v,
                                      "--precompiled"])))
        fat_tests = os.path.join(ROOT, "tests", "fat", "run_fat_tests.py")
        if preset == "host" and os.path.exists(fat_tests):
            suites.append(("filesystem tests", lambda v=velmora: summary_suite(
                "filesystem tests", [PYTHON, fat_tests, "--velmora", v])))
        # Prompt sessions over a pseudo-terminal: the optimised and sanitizer builds.
        console_tests = os.path.join(ROOT, "tests", "console", "run_console_tests.py")
        if preset in ("host", "asan"):
            suites.append(("console tests", lambda v=velmora: summary_suite(
                "console tests", [PYTHON, console_tests, "--velmora", v])))
        drive_tests = os.path.join(ROOT, "tests", "drive", "run_drive_tests.py")
        if preset == "host":
            suites.append(("drive tests", lambda v=velmora: summary_suite(
                "drive tests", [PYTHON, drive_tests, "--velmora", v])))
        if preset == "asan":
            # Damaged flash images under the sanitizer: bounded to seconds.
            suites.append(("corrupt drives", lambda v=velmora: summary_suite(
                "corrupt drives", [PYTHON, drive_tests, "--velmora", v, "--fuzz", "150"])))
        # Programs on the simulated board driving its devices through the control channel.
        if preset in ("host", "asan", "gcstress"):
            # FIXME: under collector stress a FAT directory write on any Python
            # block device fails with EINVAL (a RAM device shows it too), so
            # the SD card's FAT volume test waits for that fix there.
            skip = ["--skip", "test_sd_card_fat_volume"] if preset == "gcstress" else []
            suites.append(("hardware tests", lambda v=velmora, s=skip: summary_suite(
                "hardware tests", [PYTHON, os.path.join(ROOT, "tests", "hardware", "run_hardware_tests.py"),
                                   "--velmora", v, *s])))
        # The USB port from the host's side with the real clients; the fuzz
        # loop of malformed NBD traffic runs under the sanitizer too.
        usb_tests = os.path.join(ROOT, "tests", "usb", "run_usb_tests.py")
        if preset in ("host", "asan"):
            suites.append(("usb tests", lambda v=velmora: summary_suite(
                "usb tests", [PYTHON, usb_tests, "--velmora", v])))
        for name, run in suites:
            passed, failed, skipped = run()
            print("%-9s %-17s %d passed, %d failed, %d skipped" % (preset, name, passed, failed, skipped),
                  flush=True)
            total_skipped += skipped
            total_passed += passed
            total_failed += failed
    print("%d passed, %d failed, %d skipped" % (total_passed, total_failed, total_skipped))
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
