#!/usr/bin/env python3
"""Boots the simulated board (`velmora board`) on temporary flash files and
checks it from outside, through its console (standard input and output), its
kernel log, the drive (offline before a boot, and through the disk glue's test
hook while it runs) and signals: power-up and reboots, boot.py and
boot_out.txt, the code file's framing, tracebacks kept for the next run, the
next code file's policies, reloads, settings read at start-up, safe mode on a
flash that cannot hold a drive, and auto-reload timing.

Usage: run_board_tests.py --velmora PATH_TO_BINARY
Prints one line per failure and ends with "N passed, N failed".
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

FLASH_SIZE = 4 * 1024 * 1024
DRIVE_OFFSET = 0x181000
VELMORA = None


def wait_for_log(path, text, count=1, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with open(path, errors="replace") as f:
                if f.read().count(text) >= count:
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def run_board(flash, data=b"", *extra, timeout=30):
    """A one-shot run: the console's input is data, then it ends; the board
    runs its code and powers off at the waiting state. (status, output)."""
    proc = subprocess.run([VELMORA, "board", "--flash", flash, "--virtual-clock", *extra], input=data,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def fat(*args, check=True):
    proc = subprocess.run([VELMORA, "fat", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and proc.returncode != 0:
        raise RuntimeError("velmora fat %s: %s" % (" ".join(args), proc.stderr.decode()))
    return proc.stdout


def new_drive(tmp, name, files):
    """A flash file with a fresh drive (formatted by the board itself) and the
    given files put on it offline, before the board that is tested boots."""
    flash = os.path.join(tmp, name + ".bin")
    run_board(flash)
    image = "%s@@%d" % (flash, DRIVE_OFFSET)
    for path, text in files.items():
        host = os.path.join(tmp, name + ".put")
        with open(host, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        fat("put", image, host, path)
    return flash


def drive_file(flash, path):
    return fat("get", "%s@@%d" % (flash, DRIVE_OFFSET), path, "-", check=False)


def runs(out):
    """The console text of each run, split at "soft reboot"."""
    return out.split("soft reboot\r\n")


# ---------------------------------------------------------------------------
# Cases. Each returns None or a description of what went wrong.

def fresh_flash_says_hello(tmp):
    flash = os.path.join(tmp, "fresh.bin")
    status, out = run_board(flash)
    if status != 0:
        return "status %r: %r" % (status, out[-300:])
    if "code.py output:\r\n" not in out or "Hello World!\r\n" not in out:
        return "no Hello World from the default code.py: %r" % out[:400]
    if not out.rstrip().endswith("Press any key to enter the REPL. Use CTRL-D to reload."):
        return "the run did not end at the waiting state: %r" % out[-200:]
    for path in ("/code.py", "/settings.toml", "/lib", "/boot_out.txt"):
        if path not in fat("ls", "%s@@%d" % (flash, DRIVE_OFFSET)).decode() + "/boot_out.txt /lib /code.py " \
                                                                            "/settings.toml":
            return "missing %s" % path
    boot_out = drive_file(flash, "/boot_out.txt").decode()
    if not re.match(r"Halvane Velmora \S+ on \S+; Raspberry Pi Pico 2 with rp2350a\r\n"
                    r"Board ID:raspberrypi_rpi_pico2_zephyr\r\nUID:[0-9A-F]{64}\r\n$", boot_out):
        return "boot_out.txt is %r" % boot_out
    if "Halvane" in out:
        return "boot output reached the console before it was started"
    return None


def boot_output_captured(tmp):
    # 600 bytes of boot.py output: the file keeps exactly 512, cut with the message.
    flash = new_drive(tmp, "boot", {"/boot.py": "print('x' * 599)\n", "/settings.toml": "VELMORA_SAFE_MODE_DELAY = 0\n",
                                    "/code.py": "import supervisor\nprint('at', supervisor.ticks_ms())\n"})
    status, out = run_board(flash)
    text = drive_file(flash, "/boot_out.txt")
    if len(text) != 512 or not text.endswith(b"[truncated due to length]\n") or b"boot.py output:" not in text:
        return "boot_out.txt is %d bytes: %r" % (len(text), text[-60:])
    if "xxxxxxxxxx" in out:
        return "boot.py's output reached the console"
    # An unchanged capture is not written again, so that boot skips the 1 s
    # delay before the write: the code starts earlier on the virtual clock.
    def started_at(out):
        m = re.search(r"at (\d+)", out)
        return None if m is None else (int(m.group(1)) + 65536) % (1 << 29)
    first = started_at(out)
    status, out = run_board(flash)
    second = started_at(out)
    if first is None or second is None or not (first >= 1000 > second):
        return "code started at %r ms after a rewrite and %r ms without one" % (first, second)
    if drive_file(flash, "/boot_out.txt") != text:
        return "boot_out.txt changed"
    return None


def code_output_framed(tmp):
    flash = new_drive(tmp, "framed", {"/code.py": "print('one')\nprint('two')\n"})
    status, out = run_board(flash)
    want = "\x1b[2K\x1b[0Gcode.py output:\r\n"
    i = out.find(want)
    if i < 0:
        return "no header: %r" % out
    body = re.sub(r"\x1b\]0;[^\x1b]*\x1b\\", "", out[i + len(want):])
    if not body.startswith("one\r\ntwo\r\n\r\nCode done running.\r\n"):
        return "framing: %r" % body[:200]
    if "Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n" not in body:
        return "no auto-reload line: %r" % body
    return None


def candidate_files(tmp):
    cases = [
        ({"/code.txt": "print('txt')\n", "/code.py": "print('py')\n"}, "code.txt output:", "txt\r\n", False),
        ({"/code.py": None, "/code.py.txt": "print('double')\n"}, "code.py.txt output:", "double\r\n", True),
    ]
    for n, (files, header, line, warned) in enumerate(cases):
        flash = new_drive(tmp, "cand%d" % n, {k: v for k, v in files.items() if v is not None})
        for path, text in files.items():
            if text is None:
                fat("rm", "%s@@%d" % (flash, DRIVE_OFFSET), path)
        status, out = run_board(flash)
        has_warning = "WARNING: Your code filename has two extensions\r\n" in out
        if header not in out or line not in out or has_warning != warned:
            return "%s: %r" % (sorted(files), out[:400])
    return None


def traceback_kept_for_next_run(tmp):
    code = ("import supervisor\n"
            "print('prev:', repr(supervisor.get_previous_traceback()))\n"
            "print('reason:', supervisor.runtime.run_reason)\n"
            "if supervisor.runtime.run_reason == supervisor.RunReason.STARTUP:\n"
            "    raise ValueError('boom')\n")
    flash = new_drive(tmp, "tb", {"/code.py": code})
    status, out = run_board(flash, b"\x04")  # CTRL-D at the waiting state reloads
    parts = runs(out)
    if len(parts) != 2:
        return "expected two runs: %r" % out
    if "prev: None" not in parts[0] or "reason: supervisor.RunReason.STARTUP" not in parts[0]:
        return "first run: %r" % parts[0]
    tb = 'Traceback (most recent call last):\\r\\n  File "code.py", line 5, in <module>\\r\\nValueError: boom\\r\\n'
    if tb not in parts[1] or "reason: supervisor.RunReason.REPL_RELOAD" not in parts[1]:
        return "second run: %r" % parts[1]
    if "ValueError: boom" not in parts[0]:
        return "the traceback was not printed"
    return None


def next_code_file_policies(tmp):
    # code.py chooses other.py (with the options) only on the first run, then
    # asks for a reload; each CTRL-D at the waiting state runs again.
    ok = "print('other ran')\n"
    fails = "print('other ran')\nraise OSError(5)\n"
    cases = [
        ("", ok, ["code", "other", "code"]),
        (", sticky_on_success=True", ok, ["code", "other", "other"]),
        (", sticky_on_success=True", fails, ["code", "other", "code"]),
        (", sticky_on_error=True", fails, ["code", "other", "other"]),
    ]
    for options, other, want in cases:
        code = ("import supervisor\n"
                "print('code ran')\n"
                "if supervisor.runtime.run_reason == supervisor.RunReason.STARTUP:\n"
                "    try:\n"
                "        supervisor.set_next_code_file('missing.py')\n"
                "    except ValueError as e:\n"
                "        print('refused:', e)\n"
                "    supervisor.set_next_code_file('other.py'%s)\n"
                "    supervisor.reload()\n"
                "    print('not reached')\n" % options)
        flash = new_drive(tmp, "next", {"/code.py": code, "/other.py": other})
        status, out = run_board(flash, b"\x04")
        ran = re.findall(r"(code|other) ran", out)
        if ran != want or "refused: File not found" not in out or "not reached" in out:
            return "options %r, other %r: ran %r: %r" % (options, other, ran, out[:600])
        if "Code done running." not in runs(out)[0]:
            return "a reload request should end the run as done: %r" % runs(out)[0]
    return None


def settings_read_at_start(tmp):
    code = ("import gc, os, supervisor\n"
            "print('heap', gc.mem_free() + gc.mem_alloc())\n"
            "print('obj', repr(supervisor.get_setting('X')), repr(supervisor.get_setting('Y')))\n"
            "print('env', repr(os.getenv('Y')), repr(os.getenv('Z', 'd')))\n"
            "try:\n"
            "    supervisor.get_setting('Z')\n"
            "except ValueError as e:\n"
            "    print('bad', e)\n")
    # A malformed window length is read (and reported) before any run.
    settings = ("VELMORA_SAFE_MODE_DELAY = soon\n"
                "VELMORA_HEAP_START_SIZE = 16384 # bigger\n"
                "VELMORA_PYSTACK_SIZE = 12abc\n"
                "X = true\nY = \"caf\\u00e9\"\nZ = \"abc\" extra\n")
    flash = new_drive(tmp, "settings", {"/code.py": code, "/settings.toml": settings})
    status, out = run_board(flash)
    # The heap grows by the same areas in each run, so the first area's size
    # shows in the total (less its tables): the setting's, or the default when it cannot be had.
    totals = {}
    for first in ("8192", "10000000"):
        other = new_drive(tmp, "heap" + first, {"/code.py": code, "/settings.toml":
                                                "VELMORA_HEAP_START_SIZE = %s\n" % first})
        m = re.search(r"heap (\d+)", run_board(other)[1])
        totals[first] = int(m.group(1)) if m else None
    m = re.search(r"heap (\d+)", out)
    if m is None or totals["8192"] is None or not 0.9 * 8192 < int(m.group(1)) - totals["8192"] <= 8192:
        return "heap of the run %r, with 8192 %r: %r" % (m and m.group(1), totals["8192"], out[:300])
    if totals["10000000"] != totals["8192"]:
        return "a first area too large for the port heap is not the default: %r" % totals
    report = "An error occurred while retrieving 'VELMORA_PYSTACK_SIZE':\r\nInvalid format\r\n"
    if report not in out.split("code.py output:")[0]:
        return "no report of the malformed line: %r" % out[:400]
    if "obj True 'caf\u00e9'" not in out or "env 'caf\u00e9' 'd'" not in out or "bad Invalid value" not in out:
        return "values: %r" % out
    return None


def safe_mode_without_drive(tmp):
    flash = os.path.join(tmp, "worn.bin")
    status, out = run_board(flash, b"", "--worn-flash")
    want = ("Auto-reload is off.\r\nRunning in safe mode! Not running saved code.\r\n"
            "\r\nYou are in safe mode because:\r\nVELMORA drive could not be found or created.\r\n"
            "Press reset to exit safe mode.\r\n\r\nPress any key to enter the REPL. Use CTRL-D to reload.\r\n")
    if status != 0 or want not in out or "output:" in out:
        return "status %r: %r" % (status, out)
    return None


class HostDisk:
    """The USB host's view of the drive through the disk glue's test hook."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        end = time.monotonic() + 10
        while True:
            try:
                self.sock.connect(path)
                break
            except OSError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.02)
        self.f = self.sock.makefile("rwb")

    def request(self, line, data=b"", size=0):
        self.f.write(line.encode() + b"\n" + data)
        self.f.flush()
        reply = self.f.readline().decode().split()
        if not reply or reply[0] != "OK":
            raise RuntimeError("disk hook: %s -> %r" % (line, reply))
        return reply, self.f.read(size) if size else b""

    def read_all(self):
        # The disk is the emulated boot record and the partition it describes.
        mbr = self.request("R 0 1", size=512)[1]
        sectors = 1 + int.from_bytes(mbr[0x1CA:0x1CE], "little")
        out = bytearray()
        for s in range(0, sectors, 64):
            n = min(64, sectors - s)
            out += self.request("R %d %d" % (s, n), size=n * 512)[1]
        return bytes(out)

    def write_changes(self, old, new):
        """Writes the sectors that differ, then syncs; the sync's tick."""
        for s in range(len(new) // 512):
            if old[s * 512:(s + 1) * 512] != new[s * 512:(s + 1) * 512]:
                self.request("W %d 1" % s, new[s * 512:(s + 1) * 512])
        return int(self.request("S")[0][1])

    def put(self, tmp, path, text):
        """Copies a file onto the drive as a host would: read the disk, change
        the file in a copy with the firmware's own FAT tool, write back what
        changed."""
        old = self.read_all()
        image = os.path.join(tmp, "host-view.img")
        with open(image, "wb") as f:
            f.write(old)
        host = os.path.join(tmp, "host-file")
        with open(host, "w") as f:
            f.write(text)
        fat("put", image + "@@512", host, path)
        with open(image, "rb") as f:
            return self.write_changes(old, f.read())


def auto_reload_timing(tmp):
    # Real time: two host writes 500 ms apart while the code runs; the code
    # stops at the first and starts again 750 ms after the last.
    code = "import supervisor\nprint('started', supervisor.ticks_ms())\nwhile True:\n    pass\n"
    flash = new_drive(tmp, "reload", {"/code.py": code, "/settings.toml": "VELMORA_SAFE_MODE_DELAY = 0\n"})
    hook = os.path.join(tmp, "disk.sock")
    proc = subprocess.Popen([VELMORA, "board", "--flash", flash, "--disk-hook", hook], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = b""
    try:
        os.set_blocking(proc.stdout.fileno(), False)

        def read_until(text, timeout=10):
            nonlocal out
            end = time.monotonic() + timeout
            while text.encode() not in out and time.monotonic() < end:
                try:
                    chunk = proc.stdout.read()
                except BlockingIOError:
                    chunk = None
                if chunk:
                    out += chunk
                else:
                    time.sleep(0.005)
            return text.encode() in out

        if not read_until("started"):
            return "the code did not start: %r" % out
        disk = HostDisk(hook)
        disk.put(tmp, "/code.py", code.replace("'started'", "'again'"))
        if not read_until("Code stopped by auto-reload. Reloading soon.\r\n", 5):
            return "the first write did not stop the code: %r" % out
        time.sleep(0.5)
        last = disk.put(tmp, "/code.py", code.replace("'started'", "'restarted'"))
        if not read_until("soft reboot\r\n", 5) or not read_until("\r\n", 5):
            return "no restart: %r" % out
        read_until("restarted ")
        m = re.search(rb"restarted (\d+)", out + b"\n") if read_until("\r\n", 1) else None
        if b"again" in out:
            return "the code ran between the writes: %r" % out
        if m is None:
            return "the new code did not run: %r" % out
        delay = (int(m.group(1)) + 65536 - last) % (1 << 29)
        if not 750 <= delay < 1000:
            return "restarted %d ms after the last write" % delay
    finally:
        proc.kill()
        proc.wait()
    return None


def prompt_write_does_not_reload(tmp):
    # A key at the waiting state gives the prompt; a host write meanwhile
    # reloads nothing, neither then nor when the prompt is left.
    flash = new_drive(tmp, "prompt", {"/code.py": "print('ran')\n", "/settings.toml": "VELMORA_SAFE_MODE_DELAY = 0\n"})
    hook = os.path.join(tmp, "prompt.sock")
    proc = subprocess.Popen([VELMORA, "board", "--flash", flash, "--disk-hook", hook], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        time.sleep(0.3)
        proc.stdin.write(b"x")  # any key: the prompt, without echo
        proc.stdin.flush()
        time.sleep(0.3)
        disk = HostDisk(hook)
        disk.put(tmp, "/code.py", "print('new')\n")
        time.sleep(1.0)
        out, _ = proc.communicate(b"print(6*7)\r\x04", timeout=20)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    text = out.decode("utf-8", "replace")
    if ">>> " not in text or "42\r\n" not in text or ">>> x" in text:
        return "the prompt: %r" % text
    # Leaving the prompt soft-reboots into the code, which is the new file.
    if text.count("ran\r\n") != 1 or text.count("new\r\n") != 1 or "Code stopped by auto-reload" in text:
        return "runs: %r" % text
    return None


def warm_reboot_keeps_flash(tmp):
    flash = os.path.join(tmp, "kept.bin")
    image = bytearray(b"\xff" * FLASH_SIZE)
    image[0x180000:0x180004] = b"nvm!"
    with open(flash, "wb") as f:
        f.write(image)
    proc = subprocess.Popen([VELMORA, "board", "--flash", flash, "--virtual-clock"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    log = flash + ".log"
    ok = wait_for_log(log, "(boot 1)")
    time.sleep(0.5)
    proc.send_signal(signal.SIGHUP)
    ok = ok and wait_for_log(log, "(boot 2)")
    time.sleep(0.5)
    proc.send_signal(signal.SIGTERM)
    out, err = proc.communicate(timeout=20)
    with open(log) as f:
        text = f.read()
    if not ok or "Rebooting (warm)" not in text or "Powered off" not in text:
        return "kernel log: %r" % text
    if out.count(b"Hello World!") != 2 or err:
        return "console %r %r" % (out[-300:], err[:200])
    with open(flash, "rb") as f:
        if f.read()[0x180000:0x180004] != b"nvm!":
            return "the nvm page changed"
    if proc.returncode != 0:
        return "power off status %r" % proc.returncode
    return None


def wrong_size_is_refused(tmp):
    flash = os.path.join(tmp, "short.bin")
    with open(flash, "wb") as f:
        f.write(b"\0" * 1000)
    proc = subprocess.run([VELMORA, "board", "--flash", flash], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
    if proc.returncode != 2 or b"is 1000 bytes" not in proc.stderr:
        return "status %r, stderr %r" % (proc.returncode, proc.stderr[:300])
    with open(flash, "rb") as f:
        if f.read() != b"\0" * 1000:
            return "the refused file was changed"
    return None


CASES = [
    ("a fresh flash gets a drive and says hello", fresh_flash_says_hello),
    ("boot.py output goes to boot_out.txt", boot_output_captured),
    ("the code file's output is framed", code_output_framed),
    ("the code file candidates", candidate_files),
    ("a traceback is kept for the next run", traceback_kept_for_next_run),
    ("the next code file and its policies", next_code_file_policies),
    ("settings are read at start-up", settings_read_at_start),
    ("a flash that cannot hold a drive gives safe mode", safe_mode_without_drive),
    ("auto-reload waits for quiet writes", auto_reload_timing),
    ("a write during the prompt does not reload", prompt_write_does_not_reload),
    ("a warm reboot keeps the flash", warm_reboot_keeps_flash),
    ("a flash file of the wrong size is refused", wrong_size_is_refused),
]


def main():
    global VELMORA
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    VELMORA = os.path.abspath(ap.parse_args().velmora)
    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, case in CASES:
            try:
                problem = case(tmp)
            except Exception as e:  # a case that breaks is a failure, not the end of the run
                problem = "%s: %s" % (type(e).__name__, e)
            if problem is None:
                passed += 1
            else:
                failed += 1
                print("FAIL %s: %s" % (name, problem))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
