#!/usr/bin/python3
"""Measures the console over a pseudo-terminal: the keystroke echo latency at
the friendly prompt (time from writing one key to reading its echo) and the
raw-paste upload rate of a 64 KiB program (through tools/rawconsole.py, with
the board's flow control). Prints medians; not a test.

    benchmarks/console/console_speed.py build/host/velmora
"""
import os
import pty
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import rawconsole  # noqa: E402


def start(velmora):
    master, slave = pty.openpty()
    proc = subprocess.Popen([velmora, "repl"], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                            close_fds=True, cwd="/")
    os.close(slave)
    console = rawconsole.RawConsole(master, master)
    console.read_until(b">>> ")
    return proc, console


def echo_latency(console, keys=400):
    samples = []
    for i in range(keys):
        key = b"abcdefgh"[i % 8:i % 8 + 1]
        t0 = time.perf_counter()
        console.write(key)
        console.read_exactly(1)
        samples.append(time.perf_counter() - t0)
        if i % 40 == 39:
            console.write(b"\x03")
            console.read_until(b">>> ")
    return samples


def paste_rate(console, size=64 * 1024, runs=5):
    # Comment lines: the upload, not the compiler, is what is measured.
    line = b"#" + b"x" * 62 + b"\n"
    program = line * (size // len(line)) + b"print('done')\n"
    console.enter_raw()
    rates = []
    for _ in range(runs):
        t0 = time.perf_counter()
        out, err = console.exec_raw(program)
        dt = time.perf_counter() - t0
        assert out == b"done\r\n" and not err, (out, err)
        rates.append(len(program) / dt / 1024)
    return rates


def main():
    velmora = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "host", "velmora")
    proc, console = start(velmora)
    try:
        lat = echo_latency(console)
        print("keystroke echo: median %.3f ms, 95th percentile %.3f ms, max %.3f ms over %d keys" % (
            statistics.median(lat) * 1e3, sorted(lat)[int(len(lat) * 0.95)] * 1e3, max(lat) * 1e3, len(lat)))
        rates = paste_rate(console)
        print("raw paste of 64 KiB: median %.0f KiB/s (runs: %s)" % (
            statistics.median(rates), ", ".join("%.0f" % r for r in rates)))
    finally:
        proc.kill()
        proc.wait()


if __name__ == "__main__":
    main()
