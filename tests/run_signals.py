#!/usr/bin/env python3
"""Checks how `velmora run` ends when it gets SIGINT (CTRL-C on the board):
the running program sees KeyboardInterrupt at its next polling point, finally
blocks run, `except Exception` does not catch it, and the exit status is 130.
Each program prints "ready" just before its loop; the signal goes once that
line has arrived, so no case depends on how fast the machine starts it.

Usage: run_signals.py --velmora PATH_TO_BINARY
Prints one line per failure and ends with "N passed, N failed".
"""
import argparse
import os
import signal
import subprocess
import sys
import select
import tempfile
import time

# (name, program, expected output, expected status)
CASES = [
    ("tight loop", "print('ready')\nwhile True:\n    pass\n",
     "Traceback (most recent call last):\n"
     '  File "prog.py", line 3, in <module>\n'
     "KeyboardInterrupt: \n", 130),
    ("finally runs, Exception does not catch",
     "def spin():\n"
     "    try:\n"
     "        print('ready')\n"
     "        while True:\n"
     "            pass\n"
     "    except Exception:\n"
     "        print('wrong handler')\n"
     "    finally:\n"
     "        print('finally ran')\n"
     "spin()\n",
     "finally ran\n"
     "Traceback (most recent call last):\n"
     '  File "prog.py", line 10, in <module>\n'
     '  File "prog.py", line 5, in spin\n'
     "KeyboardInterrupt: \n", 130),
    ("caught and the program goes on",
     "try:\n"
     "    print('ready')\n"
     "    while True:\n"
     "        pass\n"
     "except KeyboardInterrupt as e:\n"
     "    print('caught', type(e) is KeyboardInterrupt)\n"
     "raise SystemExit(7)\n",
     "caught True\n", 7),
    # The interrupt does not wake a sleeping main thread (the console's
    # receive path does not), so it is raised when the sleep's wait ends.
    ("a sleep ends in KeyboardInterrupt",
     "import time\n"
     "try:\n"
     "    print('ready')\n"
     "    time.sleep(3)\n"
     "    print('slept through')\n"
     "except KeyboardInterrupt:\n"
     "    print('interrupted')\n",
     "interrupted\n", 0),
]

# Long big-integer operations poll for the interrupt inside their digit loops:
# each of these runs for seconds after its ready line, and without the poll
# would print 'done'.
BIG_HEAP = ["--port-heap", "16000000"]
BIG_CASES = [
    ("power folded while compiling", "print('ready')\nc = compile('x = 2**30000000', 'f', 'exec')\nprint('done')\n",
     "Traceback (most recent call last):\n"
     '  File "prog.py", line 2, in <module>\n'
     "KeyboardInterrupt: \n", 130),
    ("power at run time", "n = 7\nprint('ready')\nx = n**n**n\nprint('done')\n",
     "Traceback (most recent call last):\n"
     '  File "prog.py", line 3, in <module>\n'
     "KeyboardInterrupt: \n", 130),
]

def read_line(fd, timeout):
    """One line read straight from the descriptor (nothing left in a buffer
    that communicate would not see), or what came before the timeout."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        if not select.select([fd], [], [], max(0, deadline - time.monotonic()))[0]:
            break
        byte = os.read(fd, 1)
        if not byte:
            break
        line += byte
    return line


def run_case(velmora, tmp, program, args=()):
    path = os.path.join(tmp, "prog.py")
    with open(path, "w") as f:
        f.write(program)
    proc = subprocess.Popen([velmora, "run"] + list(args) + ["prog.py"], cwd=tmp, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    ready = read_line(proc.stdout.fileno(), 30)
    if ready != b"ready\n":
        proc.kill()
        out, err = proc.communicate()
        return None, (ready or b"").decode() + out.decode("utf-8", "replace"), "no ready line: " + err.decode()
    proc.send_signal(signal.SIGINT)
    try:
        out, err = proc.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return None, "", "did not stop after SIGINT"
    return proc.returncode, out.decode("utf-8", "replace").replace("\r\n", "\n"), err.decode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    velmora = os.path.abspath(ap.parse_args().velmora)
    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, program, want_out, want_status, args in ([c + ((),) for c in CASES] +
                                                           [c + (BIG_HEAP,) for c in BIG_CASES]):
            status, out, err = run_case(velmora, tmp, program, args)
            if status == want_status and out == want_out:
                passed += 1
                continue
            failed += 1
            print("FAIL %s: status %s (expected %d)\n    output %r\n    expected %r\n    stderr %r"
                  % (name, status, want_status, out, want_out, err[-400:]))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
