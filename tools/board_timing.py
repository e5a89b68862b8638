#!/usr/bin/env python3
"""Measures, on the real clock, two times of the simulated board
(build/release/velmora by default), as medians of interleaved runs:

- power-up to the first byte of code.py's output on the host: the process is
  started, the board boots a drive whose boot_out.txt is already current and
  whose settings.toml sets VELMORA_SAFE_MODE_DELAY = 0 (the one-second window
  is the board's own delay, left out here), and the time to "code.py output:"
  followed by the program's first byte is taken;
- the last host write to the restarted program's first output: code.py is
  rewritten through the disk glue's test hook while the old code runs, and the
  time from the sync's reply to the new code's first byte is taken.

Usage: board_timing.py [--velmora PATH] [--runs N]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "board"))
import run_board_tests as board  # noqa: E402


def read_until(proc, buf, marker, timeout=10):
    end = time.monotonic() + timeout
    while marker not in buf and time.monotonic() < end:
        try:
            chunk = proc.stdout.read()
        except BlockingIOError:
            chunk = None
        if chunk:
            buf += chunk
        else:
            time.sleep(0.0005)
    return buf, time.monotonic()


def one_run(tmp, flash, n):
    hook = os.path.join(tmp, "t%d.sock" % n)
    t0 = time.monotonic()
    proc = subprocess.Popen([board.VELMORA, "board", "--flash", flash, "--disk-hook", hook],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.set_blocking(proc.stdout.fileno(), False)
    try:
        buf, t1 = read_until(proc, b"", b"output:\r\n\x1b]0;")
        buf, t1 = read_until(proc, buf, b"\x1b\\A")
        boot_ms = (t1 - t0) * 1000
        disk = board.HostDisk(hook)
        disk.put(tmp, "/code.py", "print('B')\nwhile True:\n    pass\n")
        t2 = time.monotonic()  # the sync's reply has arrived
        buf, t3 = read_until(proc, buf, b"\x1b\\B")
        reload_ms = (t3 - t2) * 1000
        # Back to the first program for the next run.
        disk.put(tmp, "/code.py", "print('A')\nwhile True:\n    pass\n")
        read_until(proc, buf, b"\x1b\\A")
    finally:
        proc.kill()
        proc.wait()
    return boot_ms, reload_ms


def main():
    ap = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--velmora", default=os.path.join(root, "build", "release", "velmora"))
    ap.add_argument("--runs", type=int, default=7)
    opts = ap.parse_args()
    board.VELMORA = os.path.abspath(opts.velmora)
    with tempfile.TemporaryDirectory() as tmp:
        flash = board.new_drive(tmp, "timing", {"/code.py": "print('A')\nwhile True:\n    pass\n",
                                                "/settings.toml": "VELMORA_SAFE_MODE_DELAY = 0\n"})
        one_run(tmp, flash, -1)  # boot_out.txt is current from here on
        boots, reloads = [], []
        for n in range(opts.runs):
            b, r = one_run(tmp, flash, n)
            boots.append(b)
            reloads.append(r)
    med = lambda xs: sorted(xs)[len(xs) // 2]
    print("power-up to first code.py byte: median %.1f ms (min %.1f, max %.1f)" % (med(boots), min(boots), max(boots)))
    print("last host write to restarted output: median %.1f ms (min %.1f, max %.1f)" %
          (med(reloads), min(reloads), max(reloads)))


if __name__ == "__main__":
    main()
