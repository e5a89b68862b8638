#!/usr/bin/env python3
"""Sequential write and read of 1 MiB files through open() on the mounted
drive (`velmora run --flash`), and the flash erases per MiB written.

Each figure is the median of 7 runs, each on a copy of a prepared flash
file, with the median start-up (an empty program on the same flash) taken
off. Eight 1 MiB files are written in turn over two names, so six of the
eight writes land on space that held data and needs page cycles.
Usage: tools/drive_benchmark.py [build/host/velmora]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WRITE = '''chunk = b"0123456789abcdef" * 256
for k in range(8):
    with open("/big%d.bin" % (k % 2), "wb") as f:
        for i in range(256):
            f.write(chunk)
'''
READ = '''for k in range(8):
    with open("/big%d.bin" % (k % 2), "rb") as f:
        while f.read(4096):
            pass
'''
MIB = 1024 * 1024


def main():
    velmora = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host/velmora")
    with tempfile.TemporaryDirectory() as tmp:
        progs = {}
        for name, text in (("empty", ""), ("write", WRITE), ("read", READ)):
            progs[name] = os.path.join(tmp, name + ".py")
            with open(progs[name], "w") as f:
                f.write(text)
        flash = os.path.join(tmp, "run.bin")

        def run(prog, source, stats=False):
            shutil.copyfile(source, flash)
            argv = [velmora, "run", "--flash", flash] + (["--flash-stats"] if stats else []) + [progs[prog]]
            start = time.perf_counter()
            proc = subprocess.run(argv, check=True, capture_output=True, text=True)
            return time.perf_counter() - start, proc.stderr

        fresh = os.path.join(tmp, "fresh.bin")
        subprocess.run([velmora, "run", "--flash", fresh, progs["empty"]], check=True)
        _, stats = run("write", fresh, stats=True)
        written = os.path.join(tmp, "written.bin")
        shutil.copyfile(flash, written)
        erases = int(re.search(r"(\d+) page erases", stats).group(1))

        def median(prog, source):
            return statistics.median(run(prog, source)[0] for _ in range(7))

        t_write = median("write", fresh) - median("empty", fresh)
        t_read = median("read", written) - median("empty", written)
        print("write: %.1f MB/s, read: %.1f MB/s (8 x 1 MiB, simulated board)" % (8 * MIB / t_write / 1e6, 8 * MIB / t_read / 1e6))
        print("flash erases: %d for 8 MiB written, %.0f per MiB" % (erases, erases / 8))


if __name__ == "__main__":
    main()
