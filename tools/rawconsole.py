#!/usr/bin/env python3
"""A host-side client of the board's raw prompt (standard library only).

It talks to a serial device or pseudo-terminal (--device PATH) or to the
standard input and output of a command it starts (--spawn CMD ...), enters the
raw prompt, runs code through raw paste under the board's flow control (and
falls back to plain raw mode when raw paste is refused), and returns the
program's output and its exception text separately. It also copies files to
and from the board's drive through the prompt.

    rawconsole.py --spawn "build/host/velmora repl" run FILE.py
    rawconsole.py --device /dev/ttyACM0 exec "print(1)"
    rawconsole.py --device /dev/ttyACM0 put local.txt /remote.txt
    rawconsole.py --device /dev/ttyACM0 get /remote.txt local.txt

As a module: RawConsole.spawn([...]) or RawConsole.open_device(path), then
enter_raw(), exec_raw(code) -> (output bytes, error bytes), put/get, close().
"""
import argparse
import binascii
import os
import select
import shlex
import subprocess
import sys
import time
import tty

CTRL_A, CTRL_B, CTRL_C, CTRL_D, CTRL_E = b"\x01", b"\x02", b"\x03", b"\x04", b"\x05"
RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"


class RawConsoleError(Exception):
    """The board did not answer as the raw prompt's protocol says."""


class RawConsole:
    def __init__(self, read_fd, write_fd, closer=None):
        self.read_fd = read_fd
        self.write_fd = write_fd
        self.closer = closer
        self.pending = b""
        self.use_raw_paste = True

    @classmethod
    def open_device(cls, path):
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        return cls(fd, fd, lambda: os.close(fd))

    @classmethod
    def spawn(cls, argv, **popen_args):
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0, **popen_args)

        def close():
            proc.stdin.close()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
            proc.stdout.close()

        console = cls(proc.stdout.fileno(), proc.stdin.fileno(), close)
        console.process = proc
        return console

    def close(self):
        if self.closer:
            self.closer()
            self.closer = None

    # -- bytes ---------------------------------------------------------------

    def write(self, data):
        view = memoryview(data)
        while view:
            n = os.write(self.write_fd, view)
            view = view[n:]

    def _fill(self, timeout):
        ready, _, _ = select.select([self.read_fd], [], [], timeout)
        if not ready:
            return False
        chunk = os.read(self.read_fd, 65536)
        if not chunk:
            raise RawConsoleError("the board closed the console")
        self.pending += chunk
        return True

    def read_some(self, timeout=0.0):
        """Whatever has arrived (waiting up to timeout for the first byte)."""
        if not self.pending:
            self._fill(timeout)
        data, self.pending = self.pending, b""
        return data

    def read_exactly(self, n, timeout=10.0):
        deadline = time.monotonic() + timeout
        while len(self.pending) < n:
            left = deadline - time.monotonic()
            if left <= 0 or not self._fill(left):
                raise RawConsoleError("timed out waiting for %d bytes, got %r" % (n, self.pending))
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def read_until(self, ending, timeout=10.0):
        """Bytes up to and including ending."""
        deadline = time.monotonic() + timeout
        while True:
            i = self.pending.find(ending)
            if i >= 0:
                data, self.pending = self.pending[:i + len(ending)], self.pending[i + len(ending):]
                return data
            left = deadline - time.monotonic()
            if left <= 0 or not self._fill(left):
                raise RawConsoleError("timed out waiting for %r after %r" % (ending, self.pending[-200:]))

    def drain(self, quiet=0.1):
        while self._fill(quiet):
            pass
        self.pending = b""

    # -- the raw prompt ------------------------------------------------------

    def enter_raw(self, timeout=10.0):
        """Stops a running program and enters the raw prompt."""
        self.write(b"\r" + CTRL_C + CTRL_C)
        self.drain()
        self.write(b"\r" + CTRL_A)
        self.read_until(RAW_BANNER, timeout)

    def exit_raw(self):
        self.write(b"\r" + CTRL_B)

    def exec_raw(self, code, timeout=30.0):
        """Runs code at the raw prompt; returns (output, error output) as bytes.
        The error output holds the traceback of an uncaught exception."""
        if isinstance(code, str):
            code = code.encode("utf-8")
        if self.use_raw_paste:
            self.write(CTRL_E + b"A" + CTRL_A)
            answer = self.read_exactly(2, timeout)
            if answer == b"R\x01":
                self._raw_paste(code, timeout)
                return self._read_results(timeout)
            if answer == b"R\x00":
                # Refused: the board prints its prompt again.
                self.read_until(b">", timeout)
            else:
                # A board without raw paste takes the request as text: back
                # to a clean raw prompt.
                self.use_raw_paste = False
                self.enter_raw(timeout)
            self.use_raw_paste = False
        return self._exec_plain_raw(code, timeout)

    def _raw_paste(self, code, timeout):
        window_max = int.from_bytes(self.read_exactly(2, timeout), "little")
        window = 0  # the flow-control byte that follows grants the first window
        sent = 0
        while sent < len(code):
            # Take every grant already here; wait for one when the window is used up.
            while window == 0 or self.pending or select.select([self.read_fd], [], [], 0)[0]:
                b = self.read_exactly(1, timeout)
                if b == b"\x01":
                    window += window_max
                elif b == CTRL_D:
                    # The board ended the transfer: finish it.
                    self.write(CTRL_D)
                    return
                else:
                    raise RawConsoleError("unexpected byte %r during raw paste" % b)
            n = min(window, len(code) - sent)
            self.write(code[sent:sent + n])
            sent += n
            window -= n
        self.write(CTRL_D)
        # The board acknowledges the end of the data with 0x04; grants that
        # were still on their way come before it.
        while True:
            b = self.read_exactly(1, timeout)
            if b == CTRL_D:
                return
            if b != b"\x01":
                raise RawConsoleError("unexpected byte %r after raw paste" % b)

    def _exec_plain_raw(self, code, timeout):
        # No flow control here: small pieces with pauses, so a board that
        # reads its input through a small queue keeps up.
        for i in range(0, len(code), 256):
            self.write(code[i:i + 256])
            time.sleep(0.01)
        self.write(CTRL_D)
        ok = self.read_exactly(2, timeout)
        if ok != b"OK":
            raise RawConsoleError("the raw prompt answered %r instead of OK" % ok)
        return self._read_results(timeout)

    def _read_results(self, timeout):
        output = self.read_until(CTRL_D, timeout)[:-1]
        error = self.read_until(CTRL_D, timeout)[:-1]
        self.read_until(b">", timeout)
        return output, error

    # -- files on the drive --------------------------------------------------

    def _checked(self, code):
        out, err = self.exec_raw(code)
        if err:
            raise RawConsoleError(err.decode("utf-8", "replace").strip())
        return out

    def put(self, local_path, remote_path, chunk=256):
        with open(local_path, "rb") as f:
            data = f.read()
        self._checked("f = open(%r, 'wb')\nw = f.write" % remote_path)
        for i in range(0, len(data), chunk):
            self._checked("w(%r)" % data[i:i + chunk])
        self._checked("f.close()")

    def get(self, remote_path, local_path, chunk=256):
        out = self._checked(
            "f = open(%r, 'rb')\n"
            "while True:\n"
            "    b = f.read(%d)\n"
            "    if not b:\n"
            "        break\n"
            "    print(''.join('%%02x' %% c for c in b))\n"
            "f.close()" % (remote_path, chunk))
        data = b"".join(binascii.unhexlify(line) for line in out.split() if line)
        with open(local_path, "wb") as f:
            f.write(data)
        return len(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    where = ap.add_mutually_exclusive_group(required=True)
    where.add_argument("--device", help="serial device or pseudo-terminal of the board")
    where.add_argument("--spawn", help="command whose standard input and output are the console")
    ap.add_argument("--no-raw-paste", action="store_true", help="use plain raw mode only")
    ap.add_argument("action", nargs="?", choices=["run", "exec", "put", "get"])
    ap.add_argument("args", nargs="*")
    opts = ap.parse_args()
    if opts.action is None:
        ap.error("no action given")
    if opts.spawn:
        console = RawConsole.spawn(shlex.split(opts.spawn))
    else:
        console = RawConsole.open_device(opts.device)
    console.use_raw_paste = not opts.no_raw_paste
    status = 0
    try:
        console.enter_raw()
        if opts.action in ("run", "exec"):
            if opts.action == "run":
                with open(opts.args[0], "rb") as f:
                    code = f.read()
            else:
                code = " ".join(opts.args)
            out, err = console.exec_raw(code)
            sys.stdout.buffer.write(out)
            sys.stderr.buffer.write(err)
            status = 1 if err else 0
        elif opts.action == "put":
            console.put(opts.args[0], opts.args[1])
        elif opts.action == "get":
            console.get(opts.args[0], opts.args[1])
        console.exit_raw()
    except RawConsoleError as e:
        print("rawconsole: %s" % e, file=sys.stderr)
        status = 2
    finally:
        console.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
