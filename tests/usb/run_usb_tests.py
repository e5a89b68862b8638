#!/usr/bin/python3
"""The board's USB port from the host's side, with the standard clients: the
drive as an NBD export (nbdinfo, nbdcopy, nbdfuse with mtools, fsck.fat), the
console and data channels on pseudo-terminals (pyserial), the write rules the
host sees, auto-reload after a host copy, and a server that survives
malformed clients with its volume intact.

Each case boots `velmora board` on a temporary flash file and drives it only
through its console, its data channel and its drive.

Usage: run_usb_tests.py --velmora PATH_TO_BINARY [--fuzz-seconds S]
Prints one line per failure or skip and ends with "N passed, N failed, N skipped".
Runs under Debian's Python (pyserial).
"""
import argparse
import json
import os
import random
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

import serial

SECTORS = 5097  # the emulated boot record and the drive's 5096 blocks
DISK_SIZE = SECTORS * 512


class Skip(Exception):
    pass


def wait_for(pred, timeout=20.0, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = pred()
        if v:
            return v
        time.sleep(step)
    return None


class Board:
    """One simulated board: console and data on pseudo-terminals, the drive on a
    Unix socket (or a loopback port)."""

    def __init__(self, velmora, tmp, name, tcp_port=None):
        self.dir = os.path.join(tmp, name)
        os.makedirs(self.dir, exist_ok=True)
        self.flash = os.path.join(self.dir, "flash.bin")
        self.log = self.flash + ".log"
        self.sock = os.path.join(self.dir, "nbd.sock")
        self.velmora = velmora
        self.tcp_port = tcp_port
        self.proc = None
        self.console = None
        self.log_start = 0

    @property
    def uri(self):
        if self.tcp_port:
            return "nbd://127.0.0.1:%d" % self.tcp_port
        return "nbd+unix:///?socket=" + self.sock

    def boot(self):
        for f in ("con.txt", "data.txt"):
            try:
                os.unlink(os.path.join(self.dir, f))
            except FileNotFoundError:
                pass
        self.log_start = len(self.kernel_log(whole=True))
        drive = "nbd:127.0.0.1:%d" % self.tcp_port if self.tcp_port else "nbd:unix:" + self.sock
        self.proc = subprocess.Popen(
            [self.velmora, "board", "--flash", self.flash, "--console", "pty",
             "--console-path-file", os.path.join(self.dir, "con.txt"),
             "--data-path-file", os.path.join(self.dir, "data.txt"), "--drive", drive],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if not wait_for(lambda: "usbd enabled" in self.kernel_log()):
            raise AssertionError("USB did not come up: " + self.kernel_log()[-400:])
        return self

    def kernel_log(self, whole=False):
        """The kernel log of this boot."""
        try:
            with open(self.log, errors="replace") as f:
                text = f.read()
        except OSError:
            return ""
        return text if whole else text[self.log_start:]

    def pty(self, which):
        path = os.path.join(self.dir, which + ".txt")
        if not wait_for(lambda: os.path.exists(path), timeout=5):
            return None
        with open(path) as f:
            return f.read().strip()

    def open_console(self):
        self.console = serial.Serial(self.pty("con"), timeout=5)
        return self.console

    def prompt(self):
        """A fresh prompt on the console (a late client missed the first one)."""
        c = self.console or self.open_console()
        c.reset_input_buffer()
        c.write(b"\r")
        got = c.read_until(b">>> ")
        if not got.endswith(b">>> "):
            raise AssertionError("no prompt: %r" % got)

    def do(self, line, timeout=5):
        c = self.console
        c.timeout = timeout
        c.write(line.encode() + b"\r")
        got = c.read_until(b">>> ").decode(errors="replace")
        # The echo of the line, then the output.
        return got.split("\r\n", 1)[1][:-4] if "\r\n" in got else got

    def power_off(self):
        if self.console is not None:
            self.console.close()
            self.console = None
        if self.proc is not None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                _, err = self.proc.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                _, err = self.proc.communicate()
            self.proc = None
            self.stderr = err.decode(errors="replace")


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, timeout=60, **kw)


def nbdinfo(board):
    r = run(["nbdinfo", "--json", board.uri])
    if r.returncode != 0:
        raise AssertionError("nbdinfo failed: %s" % r.stderr.decode())
    return json.loads(r.stdout)["exports"][0]


def dump(board, path):
    r = run(["nbdcopy", board.uri, path])
    if r.returncode != 0:
        raise AssertionError("nbdcopy failed: %s" % r.stderr.decode())
    with open(path, "rb") as f:
        return f.read()


def mtype(image, name):
    r = run(["mtype", "-i", image + "@@512", "::" + name], env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    return r.stdout.decode(errors="replace") if r.returncode == 0 else None


class Fuse:
    """The drive mounted without root through nbdfuse: its one file is the disk."""

    def __init__(self, board):
        self.mnt = os.path.join(board.dir, "mnt")
        os.makedirs(self.mnt, exist_ok=True)
        self.proc = subprocess.Popen(["nbdfuse", self.mnt, board.uri], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        self.disk = os.path.join(self.mnt, "nbd")
        if not wait_for(lambda: os.path.exists(self.disk), timeout=10):
            self.close()
            raise AssertionError("nbdfuse did not mount")

    def mcopy(self, local, name):
        return run(["mcopy", "-o", "-i", self.disk + "@@512", local, "::" + name],
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))

    def close(self):
        subprocess.run(["fusermount3", "-u", self.mnt], capture_output=True)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def put_files(board, files):
    """Copies files onto the drive through nbdfuse and mtools."""
    fuse = Fuse(board)
    try:
        for name, text in files.items():
            local = os.path.join(board.dir, "put-" + name)
            with open(local, "w") as f:
                f.write(text)
            r = fuse.mcopy(local, name)
            if r.returncode != 0:
                raise AssertionError("mcopy %s failed: %s" % (name, r.stderr.decode()))
    finally:
        fuse.close()


# ---------------------------------------------------------------------------


def test_enumeration_and_info(ctx):
    b = ctx.board("info").boot()
    try:
        log = b.kernel_log()
        order = ["Initializing USB", "Adding language descriptor", "Adding Full-Speed configuration",
                 "Registering Full-Speed cdc_acm class", "Setting self powered", "Registering callback",
                 "usbd_init", "USB initialized", "usbd enabled"]
        pos = [log.find(x + "\n") for x in order]
        if -1 in pos or pos != sorted(pos):
            return "start-up lines missing or out of order: %s" % pos
        for want in ['"Raspberry Pi Foundation" "Raspberry Pi Pico 2"', 'configuration 1 "FS Configuration"',
                     "class ef/02/01 bcdDevice 0404", 'cdc_acm_0 interface "Velmora Console"',
                     'vendor "Zephyr" product "FlashDisk" revision "0.00"']:
            if want not in log:
                return "kernel log lacks %r" % want
        if "cdc_acm_1" in log:
            return "the data channel exists without boot.py"
        info = nbdinfo(b)
        if info["export-size"] != DISK_SIZE or info["is_read_only"] or info["block_size_minimum"] != 512:
            return "nbdinfo: %r" % info
        if not info["can_flush"] or not info["can_trim"] or info["can_multi_conn"]:
            return "nbdinfo flags: %r" % info
    finally:
        b.power_off()


def test_whole_disk_copy_is_a_checked_volume(ctx):
    b = ctx.board("copy").boot()
    try:
        img = os.path.join(b.dir, "disk.img")
        data = dump(b, img)
        if len(data) != DISK_SIZE:
            return "image is %d bytes" % len(data)
        mbr = data[:512]
        if mbr[510:512] != b"\x55\xaa" or mbr[0x1C2] != 6 or struct.unpack_from("<II", mbr, 0x1C6) != (1, SECTORS - 1):
            return "boot record: %s" % mbr[0x1BE:0x1CE].hex()
        part = os.path.join(b.dir, "part.img")
        with open(part, "wb") as f:
            f.write(data[512:])
        r = run(["fsck.fat", "-n", part])
        if r.returncode != 0:
            return "fsck.fat -n: %s" % r.stdout.decode()
        if mtype(img, "code.py") != 'print("Hello World!")\n':
            return "code.py on the image: %r" % mtype(img, "code.py")
        # And back: an image written whole through nbdcopy is the drive.
        patched = bytearray(data)
        label_at = 512 + 0x2B
        patched[label_at:label_at + 11] = b"RESTORED   "
        with open(img, "wb") as f:
            f.write(patched)
        r = run(["nbdcopy", img, b.uri])
        if r.returncode != 0:
            return "nbdcopy to the drive failed: %s" % r.stderr.decode()
        if dump(b, img + ".2")[label_at:label_at + 11] != b"RESTORED   ":
            return "the written image did not reach the drive"
    finally:
        b.power_off()


def test_mcopy_through_nbdfuse(ctx):
    b = ctx.board("fuse").boot()
    try:
        put_files(b, {"code.py": 'print("copied")\n', "lib_note.txt": "x" * 5000})
        img = os.path.join(b.dir, "after.img")
        dump(b, img)
        if mtype(img, "code.py") != 'print("copied")\n' or mtype(img, "lib_note.txt") != "x" * 5000:
            return "the copies are not on the drive"
        # The board reads what the host wrote.
        b.open_console()
        b.prompt()
        out = b.do("print(open('/code.py').read(), len(open('/lib_note.txt').read()))")
        if out != 'print("copied")\r\n 5000\r\n':
            return "Python sees %r" % out
    finally:
        b.power_off()


def test_host_copy_restarts_the_code(ctx):
    b = ctx.board("reload").boot()
    try:
        put_files(b, {"code.py": "i = 0\nwhile True:\n    i += 1\n    if i % 100000 == 0:\n        print('old', i)\n"})
        b.open_console()
        c = b.console
        c.timeout = 10
        c.read_until(b"old")
        new = os.path.join(b.dir, "new.py")
        with open(new, "w") as f:
            f.write('print("new code")\n')
        fuse = Fuse(b)
        try:
            c.reset_input_buffer()
            for _ in range(3):  # a burst of writes restarts once
                fuse.mcopy(new, "code.py")
            copied = time.monotonic()
        finally:
            fuse.close()
        got = c.read_until(b"new code")
        ctx.figures["copy end to first output (s)"] = round(time.monotonic() - copied, 3)
        text = got.decode(errors="replace")
        if "Code stopped by auto-reload" not in text or not text.endswith("new code"):
            return "console: %r" % text[-300:]
        if text.count("soft reboot") != 1:
            return "the burst restarted %d times" % text.count("soft reboot")
    finally:
        b.power_off()


def test_python_owns_the_drive_after_remount(ctx):
    b = ctx.board("owned").boot()
    try:
        put_files(b, {"boot.py": 'import storage\nstorage.remount("/", readonly=False)\n',
                      "code.py": "with open('/py.txt', 'w') as f:\n    f.write('from python')\n"})
        b.power_off()
        b.boot()
        info = nbdinfo(b)
        if not info["is_read_only"]:
            return "the host may still write: %r" % info
        img = os.path.join(b.dir, "owned.img")
        before = dump(b, img)
        if mtype(img, "py.txt") != "from python":
            return "Python's write is not on the drive: %r" % mtype(img, "py.txt")
        r = run(["nbdcopy", img, b.uri])
        if r.returncode == 0:
            return "a host write to a protected drive succeeded"
        fuse = Fuse(b)
        try:
            r = fuse.mcopy(img, "big.bin")
        finally:
            fuse.close()
        if r.returncode == 0:
            return "mcopy onto a protected drive succeeded"
        if dump(b, img + ".2") != before:
            return "the protected volume changed"
    finally:
        b.power_off()


def test_console_and_data_channels(ctx):
    b = ctx.board("serial").boot()
    try:
        put_files(b, {"boot.py": "import usb_cdc\nusb_cdc.enable(console=True, data=True)\n",
                      "prog.py": "for i in range(3):\n    print('line', i)\n"})
        b.power_off()
        b.boot()
        if 'cdc_acm_1 interface "Velmora Data"' not in b.kernel_log():
            return "no data channel after usb_cdc.enable(data=True)"
        b.open_console()
        b.prompt()
        if b.do("print(6 * 7)") != "42\r\n":
            return "the prompt did not evaluate"
        if b.do("import prog") != "line 0\r\nline 1\r\nline 2\r\n":
            return "a program's output did not arrive"
        # CTRL-C is recognised as it arrives, while a program runs.
        b.console.write(b"while True: pass\r\r")
        time.sleep(0.3)
        b.console.write(b"\x03")
        got = b.console.read_until(b">>> ").decode(errors="replace")
        if "KeyboardInterrupt" not in got:
            return "CTRL-C did not stop the loop: %r" % got[-200:]
        data = serial.Serial(b.pty("data"), timeout=5)
        try:
            time.sleep(0.1)  # the board sees the data terminal held open
            data.write(b"abc")
            wait_for(lambda: b.do("import usb_cdc; print(usb_cdc.data.in_waiting)") == "3\r\n", timeout=3)
            out = b.do("d = usb_cdc.data; d.timeout = 0.2; print(d.read(3), d.read(1), d.timeout)")
            if out != "b'abc' b'' 0.2\r\n":
                return "data channel read: %r" % out
            b.do("d.write(b'xyz\\n')")
            if data.read_until(b"\n") != b"xyz\n":
                return "data channel write did not arrive"
            data.write(b"zz")
            wait_for(lambda: b.do("print(d.in_waiting)") == "2\r\n", timeout=3)
            out = b.do("d.reset_input_buffer(); print(d.in_waiting, d.out_waiting, d.connected)")
            if out != "0 0 True\r\n":
                return "reset_input_buffer: %r" % out
            # The console's receive queue holds 128 bytes; a flood loses the rest.
            data.write(b"q" * 300)
            time.sleep(0.5)
            out = b.do("print(d.in_waiting); d.reset_input_buffer()")
            if out != "128\r\n":
                return "a full queue held %r bytes" % out
        finally:
            data.close()
        out = b.do("usb_cdc.enable(data=False); print(usb_cdc.data is d)")
        if out != "True\r\n":
            return "enable() outside boot.py changed the channels: %r" % out
    finally:
        b.power_off()


def test_kernel_nbd_client_mount(ctx):
    """Only where the kernel has its nbd module and we may use it."""
    if os.geteuid() != 0 or not os.path.exists("/sys/module/nbd") or not os.path.exists("/dev/nbd0"):
        raise Skip("no kernel nbd module here")
    if subprocess.run(["which", "nbd-client"], capture_output=True).returncode != 0:
        raise Skip("nbd-client is not installed")
    port = free_port()
    b = ctx.board("kernel", tcp_port=port).boot()
    mnt = os.path.join(b.dir, "kmnt")
    os.makedirs(mnt, exist_ok=True)
    try:
        if run(["nbd-client", "127.0.0.1", str(port), "/dev/nbd0"]).returncode != 0:
            return "nbd-client failed"
        try:
            if run(["mount", "/dev/nbd0p1", mnt]).returncode != 0:
                return "mount failed"
            with open(os.path.join(mnt, "k.txt"), "w") as f:
                f.write("kernel")
            run(["umount", mnt])
        finally:
            run(["nbd-client", "-d", "/dev/nbd0"])
        img = os.path.join(b.dir, "k.img")
        dump(b, img)
        if mtype(img, "k.txt") != "kernel":
            return "the kernel's write is not on the drive"
    finally:
        b.power_off()


# ---- the server against malformed clients --------------------------------

NBDMAGIC = 0x4E42444D41474943
IHAVEOPT = 0x49484156454F5054


def connect(board):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(5)
    s.connect(board.sock)
    return s


def recv_exact(s, n):
    out = b""
    while len(out) < n:
        chunk = s.recv(n - len(out))
        if not chunk:
            return None
        out += chunk
    return out


def closed(s):
    try:
        return s.recv(1) == b""
    except (ConnectionResetError, socket.timeout):
        return True


def handshake(s):
    hello = recv_exact(s, 18)
    magic, opt, flags = struct.unpack(">QQH", hello)
    assert magic == NBDMAGIC and opt == IHAVEOPT and flags & 1
    s.sendall(struct.pack(">I", 3))


def go(s, name=b""):
    handshake(s)
    s.sendall(struct.pack(">QII", IHAVEOPT, 7, 4 + len(name) + 2) + struct.pack(">I", len(name)) + name + b"\0\0")
    while True:
        magic, opt, typ, length = struct.unpack(">QIII", recv_exact(s, 20))
        recv_exact(s, length)
        if typ == 1:
            return True
        if typ & 0x80000000:
            return False


def request(s, typ, offset, length, payload=b"", flags=0, cookie=7):
    s.sendall(struct.pack(">IHHQQI", 0x25609513, flags, typ, cookie, offset, length) + payload)
    r = recv_exact(s, 16)
    if r is None:
        return None
    magic, err, ck = struct.unpack(">IIQ", r)
    data = recv_exact(s, length) if err == 0 and typ == 0 else b""
    return err, data


def test_nbd_negotiation_errors(ctx):
    b = ctx.board("nego").boot()
    try:
        cases = [
            ("no fixed newstyle", lambda s: (recv_exact(s, 18), s.sendall(struct.pack(">I", 0)))),
            ("unknown client flags", lambda s: (recv_exact(s, 18), s.sendall(struct.pack(">I", 0xFF)))),
            ("bad option magic", lambda s: (handshake(s), s.sendall(b"X" * 16))),
            ("truncated option", lambda s: (handshake(s), s.sendall(struct.pack(">QII", IHAVEOPT, 7, 100) + b"ab"),
                                            s.shutdown(socket.SHUT_WR))),
            ("unknown export name", lambda s: (handshake(s), s.sendall(struct.pack(">QII", IHAVEOPT, 1, 3) + b"foo"))),
            ("abort", lambda s: (handshake(s), s.sendall(struct.pack(">QII", IHAVEOPT, 2, 0)))),
        ]
        for name, send in cases:
            s = connect(b)
            try:
                send(s)
                if name == "abort":
                    recv_exact(s, 20)
                if not closed(s):
                    return "%s: the connection stayed open" % name
            finally:
                s.close()
        # Errors the client can go on from: each gets an error reply.
        s = connect(b)
        try:
            handshake(s)
            for opt, data in [(7, struct.pack(">I", 50) + b"x"),  # name longer than the option
                              (7, struct.pack(">I", 3) + b"foo\0\0"),  # unknown export
                              (8, b""),  # structured replies: not offered
                              (9999, b"zz"),
                              (7, b"\0" * 8000)]:  # too big
                s.sendall(struct.pack(">QII", IHAVEOPT, opt, len(data)) + data)
                magic, o, typ, length = struct.unpack(">QIII", recv_exact(s, 20))
                recv_exact(s, length)
                if not typ & 0x80000000:
                    return "option %d: reply %x is not an error" % (opt, typ)
            s.sendall(struct.pack(">QII", IHAVEOPT, 7, 6) + b"\0" * 6)
            while True:
                magic, o, typ, length = struct.unpack(">QIII", recv_exact(s, 20))
                recv_exact(s, length)
                if typ == 1:
                    break
            err, data = request(s, 0, 0, 512)
            if err != 0 or data[510:] != b"\x55\xaa":
                return "GO after the errors does not serve the disk"
        finally:
            s.close()
    finally:
        b.power_off()


def test_nbd_request_errors_and_fuzz(ctx):
    b = ctx.board("fuzz").boot()
    try:
        img = os.path.join(b.dir, "before.img")
        before = dump(b, img)
        s = connect(b)
        try:
            go(s)
            checks = [
                ("read past the end", (0, DISK_SIZE - 512, 1024), 22),
                ("read at a huge offset", (0, 1 << 62, 512), 22),
                ("oversized read", (0, 0, 2 << 20), 22),
                ("write past the end", (1, DISK_SIZE, 512, b"\0" * 512), 28),
                ("unknown command", (77, 0, 0), 95),
                ("unknown flags", (0, 0, 512, b"", 0x80), 22),
                ("trim past the end", (4, DISK_SIZE, 4096), 28),
                ("unaligned read", (0, 3, 5), 0),
            ]
            for name, args, want in checks:
                r = request(s, *args)
                if r is None or r[0] != want:
                    return "%s: %r, wanted error %d" % (name, r, want)
            if request(s, 0, 3, 5)[1] != before[3:8]:
                return "an unaligned read returned other bytes"
        finally:
            s.close()
        # An oversized write and a write cut short end the connection.
        for payload_len, length in [(0, 64 << 20), (100, 4096)]:
            s = connect(b)
            try:
                go(s)
                s.sendall(struct.pack(">IHHQQI", 0x25609513, 0, 1, 1, 1024 * 512, length) + b"\xAA" * payload_len)
                if payload_len:
                    s.close()
                elif not closed(s):
                    return "an oversized write left the connection open"
            finally:
                s.close()
        # Random malformed traffic for a bounded time: negotiation garbage, requests
        # with random types, flags, offsets and lengths that never name a valid write.
        rng = random.Random(1234)
        end = time.monotonic() + ctx.fuzz_seconds
        rounds = 0
        while time.monotonic() < end:
            rounds += 1
            s = connect(b)
            s.settimeout(2)
            try:
                if rng.random() < 0.3:
                    recv_exact(s, 18)
                    s.sendall(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64))))
                else:
                    go(s)
                    for _ in range(rng.randrange(1, 8)):
                        typ = rng.choice([0, 0, 1, 2, 3, 4, rng.randrange(65536)])
                        flags = rng.choice([0, 0, 1, rng.randrange(65536)])
                        length = rng.choice([0, 1, 512, rng.randrange(1 << 21), rng.randrange(1 << 32)])
                        if typ in (1, 4):
                            # Always reaching past the end: nothing may be written.
                            reach = min(max(length - 1, 0), 511)
                            offset = rng.choice([DISK_SIZE - rng.randrange(reach + 1), 1 << 63,
                                                 DISK_SIZE + rng.randrange(1 << 40)])
                        else:
                            offset = rng.choice([0, rng.randrange(DISK_SIZE), rng.randrange(1 << 64)])
                        payload = b"\x55" * min(length, 4096) if typ == 1 else b""
                        s.sendall(struct.pack(">IHHQQI", rng.choice([0x25609513] * 9 + [rng.randrange(1 << 32)]),
                                              flags, typ, 9, offset, length) + payload)
                        if rng.random() < 0.2:
                            break
                        if recv_exact(s, 16) is None:
                            break
            except (OSError, AssertionError, struct.error, TypeError):
                pass
            finally:
                s.close()
        ctx.figures["fuzz connections"] = rounds
        if dump(b, img + ".after") != before:
            return "malformed traffic changed the volume"
        b.open_console()
        b.prompt()
        if b.do("print(len(__import__('os').listdir('/')))") == "":
            return "the board stopped answering"
    finally:
        b.power_off()


def test_drive_address_rules(ctx):
    flash = os.path.join(ctx.tmp, "addr.bin")
    for spec in ["nbd:0.0.0.0:10809", "nbd:192.168.1.2:10809", "nbd:127.0.0.1", "tcp:127.0.0.1:1", "nbd:unix:"]:
        r = run([ctx.velmora, "board", "--flash", flash, "--drive", spec], stdin=subprocess.DEVNULL)
        if r.returncode != 2 or b"velmora board:" not in r.stderr:
            return "%s was accepted" % spec
    # A loopback TCP port serves the same export.
    port = free_port()
    b = ctx.board("tcp", tcp_port=port).boot()
    try:
        if nbdinfo(b)["export-size"] != DISK_SIZE:
            return "the TCP export differs"
        for name, kw in [("sequential read (MB/s)", (b.uri, "/dev/null")), ]:
            pass
        img = os.path.join(b.dir, "speed.img")
        t = time.monotonic()
        dump(b, img)
        ctx.figures["nbdcopy read, TCP (MB/s)"] = round(DISK_SIZE / (time.monotonic() - t) / 1e6, 1)
        t = time.monotonic()
        r = run(["nbdcopy", img, b.uri])
        ctx.figures["nbdcopy write, TCP (MB/s)"] = round(DISK_SIZE / (time.monotonic() - t) / 1e6, 1)
        if r.returncode != 0:
            return "nbdcopy write failed"
    finally:
        b.power_off()


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Context:
    def __init__(self, velmora, tmp, fuzz_seconds):
        self.velmora = velmora
        self.tmp = tmp
        self.fuzz_seconds = fuzz_seconds
        self.figures = {}

    def board(self, name, tcp_port=None):
        return Board(self.velmora, self.tmp, name, tcp_port)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    ap.add_argument("--fuzz-seconds", type=float, default=2.0)
    ap.add_argument("--figures", action="store_true", help="print the measured figures")
    args = ap.parse_args()
    tests = [v for k, v in sorted(globals().items()) if k.startswith("test_")]
    passed = failed = skipped = 0
    with tempfile.TemporaryDirectory() as tmp:
        ctx = Context(os.path.abspath(args.velmora), tmp, args.fuzz_seconds)
        for t in tests:
            try:
                problem = t(ctx)
            except Skip as e:
                print("SKIP %s: %s" % (t.__name__, e))
                skipped += 1
                continue
            except Exception as e:  # noqa: BLE001 - a failing case reports and the others run
                problem = "%s: %s" % (type(e).__name__, e)
            if problem:
                print("FAIL %s: %s" % (t.__name__, problem))
                failed += 1
            else:
                passed += 1
        if args.figures:
            for k, v in ctx.figures.items():
                print("%s: %s" % (k, v))
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
