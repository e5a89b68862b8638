#!/usr/bin/python3
"""Sequential read and write of the whole drive (5105 sectors, 2.5 MiB) with
nbdcopy over a loopback TCP port of a booted board (`velmora board --drive`).

Reads and writes alternate; each figure is the median of 7 runs, with the
median time of nbdinfo on the same export (connection and negotiation) taken
off. The write puts back the image the read took, so every write rewrites
every page of the drive.
Usage: tools/usb_benchmark.py [build/release/velmora]
"""
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

DISK = 5105 * 512


def timed(argv):
    t = time.perf_counter()
    subprocess.run(argv, check=True, capture_output=True)
    return time.perf_counter() - t


def main():
    velmora = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/velmora")
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    uri = "nbd://127.0.0.1:%d" % port
    with tempfile.TemporaryDirectory() as tmp:
        flash = os.path.join(tmp, "flash.bin")
        board = subprocess.Popen([velmora, "board", "--flash", flash, "--console", "pty",
                                  "--drive", "nbd:127.0.0.1:%d" % port],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            end = time.monotonic() + 20
            while subprocess.run(["nbdinfo", uri], capture_output=True).returncode != 0:
                if time.monotonic() > end:
                    sys.exit("the board did not serve its drive")
                time.sleep(0.1)
            img = os.path.join(tmp, "disk.img")
            base, reads, writes = [], [], []
            for _ in range(7):
                base.append(timed(["nbdinfo", uri]))
                reads.append(timed(["nbdcopy", uri, img]))
                writes.append(timed(["nbdcopy", img, uri]))
            b = statistics.median(base)
            print("connection and negotiation (nbdinfo): %.3f s" % b)
            for name, runs in (("read", reads), ("write", writes)):
                raw = statistics.median(runs)
                t = raw - b
                print("sequential %-5s %.1f MB/s (%.3f s for %d bytes; %.1f MB/s with the connection, %.3f s)"
                      % (name, DISK / t / 1e6, t, DISK, DISK / raw / 1e6, raw))
        finally:
            board.send_signal(signal.SIGTERM)
            board.wait(timeout=20)


if __name__ == "__main__":
    main()
