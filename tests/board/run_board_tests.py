#!/usr/bin/env python3
"""Boots the simulated board (`velmora board`) on temporary flash files and
checks how it starts, reboots and powers off: a new flash is 4 MiB of 0xFF,
a warm reboot keeps the flash and starts the firmware afresh in the same
process, the kernel log goes to its file and never to the console, and a
flash file of the wrong size is refused with a message.

Usage: run_board_tests.py --velmora PATH_TO_BINARY
Prints one line per failure and ends with "N passed, N failed".
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

FLASH_SIZE = 4 * 1024 * 1024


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


def boot(velmora, flash, *extra):
    return subprocess.Popen([velmora, "board", "--flash", flash, *extra], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def power_off(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        out, err = proc.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return None, out, err
    return proc.returncode, out, err


IDLE = "velmora_main: the stub entry of this build"


def new_flash_is_erased(velmora, tmp):
    flash = os.path.join(tmp, "new.bin")
    proc = boot(velmora, flash)
    if not wait_for_log(flash + ".log", IDLE):
        power_off(proc)
        return "the firmware did not start"
    status, out, err = power_off(proc)
    if status != 0:
        return "power off ended with status %r" % status
    if err or b"Hello World!" not in out:
        return "console %r, stderr %r" % (out[:200], err[:200])
    with open(flash, "rb") as f:
        data = f.read()
    # Erased but for the drive, which the firmware created.
    if len(data) != FLASH_SIZE or data[:0x181000] != b"\xff" * 0x181000 or data[0x181000 + 510:0x181000 + 512] != b"\x55\xaa":
        return "a new flash is not 4 MiB of 0xFF with a new drive (%d bytes)" % len(data)
    return None


def warm_reboot_keeps_flash(velmora, tmp):
    flash = os.path.join(tmp, "kept.bin")
    # An offline fixture: a pattern in the drive partition (no volume: the
    # firmware makes one) and the nvm page.
    image = bytearray(b"\xff" * FLASH_SIZE)
    image[0x180000:0x180004] = b"nvm!"
    image[0x181000:0x181005] = b"drive"
    with open(flash, "wb") as f:
        f.write(image)
    proc = boot(velmora, flash, "--virtual-clock")
    log = flash + ".log"
    if not wait_for_log(log, IDLE):
        power_off(proc)
        return "the firmware did not start"
    proc.send_signal(signal.SIGHUP)
    if not wait_for_log(log, IDLE, count=2):
        power_off(proc)
        return "the firmware did not start again after the reboot"
    status, out, err = power_off(proc)
    with open(log) as f:
        text = f.read()
    for line in ("(boot 1)", "Rebooting (warm)", "(boot 2)", "Powered off"):
        if line not in text:
            return "kernel log lacks %r:\n%s" % (line, text)
    with open(flash, "rb") as f:
        after = f.read()
    # The firmware replaced the fixture's drive with a new one, and nothing else.
    if after[:0x181000] != bytes(image[:0x181000]) or after[0x181000:0x181005] == b"drive":
        return "the flash changed across the reboot"
    if status != 0 or out.count(b"Hello World!") != 2 or err:
        return "status %r, console %r %r" % (status, out[:200], err[:200])
    return None


def wrong_size_is_refused(velmora, tmp):
    flash = os.path.join(tmp, "short.bin")
    with open(flash, "wb") as f:
        f.write(b"\0" * 1000)
    proc = boot(velmora, flash)
    try:
        out, err = proc.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        return "the board started on a short flash file"
    if proc.returncode != 2 or b"is 1000 bytes" not in err:
        return "status %r, stderr %r" % (proc.returncode, err[:300])
    with open(flash, "rb") as f:
        if f.read() != b"\0" * 1000:
            return "the refused file was changed"
    return None


CASES = [
    ("a new flash is erased", new_flash_is_erased),
    ("a warm reboot keeps the flash", warm_reboot_keeps_flash),
    ("a flash file of the wrong size is refused", wrong_size_is_refused),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    velmora = os.path.abspath(ap.parse_args().velmora)
    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, case in CASES:
            problem = case(velmora, tmp)
            if problem is None:
                passed += 1
            else:
                failed += 1
                print("FAIL %s: %s" % (name, problem))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
