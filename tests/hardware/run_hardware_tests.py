#!/usr/bin/env python3
"""Hardware tests: programs run on the simulated board (`velmora run` with the
board's kernel, a temporary flash file and the control channel) while the
test drives the devices through the channel and checks what they saw: the
LED's edges on the virtual clock, inputs with pulls, I2C models, the encoder,
the non-volatile memory in the flash file.

A program and its test meet through two pins: the program raises GP22 when
it has done its part and waits for GP21 before it goes on (`handshake()`).

Usage: run_hardware_tests.py --velmora PATH_TO_BINARY [--skip TEST]...
Prints one line per failure and ends with "N passed, N failed, N skipped".
"""
import argparse
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from boardctl import BoardControl, BoardControlError  # noqa: E402

NVM_OFFSET = 0x180000
READY, GO = 22, 21

# Prepended to every program: the handshake with the test.
PRELUDE = """
import board, digitalio
_ready = digitalio.DigitalInOut(board.GP22)
_ready.switch_to_output(False)
_go = digitalio.DigitalInOut(board.GP21)
_go.switch_to_input(digitalio.Pull.DOWN)
def handshake():
    level = not _ready.value
    _ready.value = level
    while _go.value != level:
        pass
"""


class Board:
    """The test's side of the handshake."""

    def __init__(self, ctl):
        self.ctl = ctl
        self.level = 0

    def wait(self):
        """Waits until the program has reached its next handshake()."""
        self.level ^= 1
        self.ctl.wait_for_pin(READY, self.level)

    def release(self):
        """Lets the program go on from that handshake()."""
        self.ctl.request("set_pin", pin=GO, level=self.level)


def run_program(velmora, source, driver=None, flash=None, extra=()):
    """Runs the program; driver(board, ctl) runs beside it. Returns stdout."""
    with tempfile.TemporaryDirectory() as tmp:
        prog = os.path.join(tmp, "prog.py")
        with open(prog, "w") as f:
            f.write(PRELUDE + source)
        sock = os.path.join(tmp, "control.sock")
        cmd = [velmora, "run", "--virtual-clock", "--control", "unix:" + sock,
               "--flash", flash or os.path.join(tmp, "flash.bin"), *extra, prog]
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        failure = []

        def drive():
            ctl = BoardControl("unix:" + sock)
            try:
                driver(Board(ctl), ctl)
            except Exception as e:  # reported with the program's output
                failure.append("%s: %s" % (type(e).__name__, e))
                proc.kill()
            finally:
                ctl.close()

        thread = threading.Thread(target=drive) if driver else None
        if thread:
            thread.start()
        try:
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            failure.append("timed out")
        if thread:
            thread.join()
        if failure or proc.returncode != 0:
            raise AssertionError("; ".join(failure) + " status %s\n%s%s" %
                                 (proc.returncode, out.decode(errors="replace"), err.decode(errors="replace")))
        return out.decode()


def check(cond, what):
    if not cond:
        raise AssertionError(what)


# --- pins ---------------------------------------------------------------

def test_blink_edges_on_virtual_clock(v):
    # Each toggle waits for the test to move the clock 125 ms on.
    src = """
led = digitalio.DigitalInOut(board.LED)
led.switch_to_output()
handshake()
for i in range(4):
    led.value = not led.value
    handshake()
"""
    edges = {}

    def driver(b, ctl):
        b.wait()
        ctl.request("edges", pin=25, clear=True)
        b.release()
        for i in range(4):
            b.wait()
            if i == 3:
                edges["log"] = ctl.request("edges", pin=25)
            ctl.request("advance", ticks=1250)
            b.release()

    run_program(v, src, driver)
    log = edges["log"]["edges"]
    check([lvl for _, lvl in log] == [1, 0, 1, 0], "levels %r" % log)
    times = [t for t, _ in log]
    check([b - a for a, b in zip(times, times[1:])] == [1250, 1250, 1250], "edge times %r" % times)


def test_blink_with_sleep(v):
    # time.sleep on the virtual clock: 125 ms on, 125 ms off, exactly.
    src = """
import time
led = digitalio.DigitalInOut(board.LED)
led.switch_to_output()
for i in range(6):
    led.value = not led.value
    time.sleep(0.125)
handshake()
"""
    seen = {}

    def driver(b, ctl):
        b.wait()
        seen["log"] = ctl.request("edges", pin=25)
        b.release()

    run_program(v, src, driver)
    log = seen["log"]["edges"]
    check([lvl for _, lvl in log] == [1, 0, 1, 0, 1, 0], "levels %r" % log)
    times = [t for t, _ in log]
    check(all(b - a == 1250 for a, b in zip(times, times[1:])), "edge times %r" % times)


def test_inputs_with_pulls(v):
    src = """
from digitalio import Pull
pins = [digitalio.DigitalInOut(p) for p in (board.GP3, board.GP4, board.GP5)]
pins[0].switch_to_input(Pull.UP)
pins[1].switch_to_input(Pull.DOWN)
print([p.value for p in pins])
handshake()
print([p.value for p in pins])
handshake()
print([p.value for p in pins])
out = digitalio.DigitalInOut(board.GP6)
out.switch_to_output(True)
handshake()
out.switch_to_output(True, digitalio.DriveMode.OPEN_DRAIN)
handshake()
out.value = False
handshake()
"""
    seen = []

    def driver(b, ctl):
        b.wait()
        for pin, level in ((3, 0), (4, 1), (5, 1)):
            ctl.request("set_pin", pin=pin, level=level)
        b.release()
        b.wait()
        for pin in (3, 4, 5):
            ctl.request("set_pin", pin=pin, level=None)
        b.release()
        for _ in range(3):
            b.wait()
            seen.append(ctl.request("get_pin", pin=6)["level"])
            b.release()

    out = run_program(v, src, driver)
    check(out.splitlines() == ["[True, False, False]", "[False, True, True]", "[True, False, False]"], out)
    # Push-pull high drives 1; open drain high lets go (floating reads 0); low drives 0.
    check(seen == [1, 0, 0], "output levels %r" % seen)


# --- I2C ----------------------------------------------------------------

I2C_SETUP = [
    dict(cmd="attach_i2c", bus=0, address=0x40, model="registers", size=16),
    dict(cmd="attach_i2c", bus=0, address=0x41, model="hdc1080"),
    dict(cmd="attach_i2c", bus=1, address=0x08, model="registers"),
]


def attach(ctl):
    for req in I2C_SETUP:
        fields = dict(req)
        ctl.request(fields.pop("cmd"), **fields)


def test_i2c_scan_and_registers(v):
    src = """
from halvane_bus_device.i2c_device import I2CDevice
i2c0, i2c1 = board.I2C0(), board.I2C1()
handshake()
i2c0.try_lock(); i2c1.try_lock()
print(i2c0.scan(), i2c1.scan())
i2c0.unlock(); i2c1.unlock()
regs = I2CDevice(i2c0, 0x40)
with regs:
    regs.write(bytes([2, 10, 20, 30]))
    buf = bytearray(3)
    regs.write_then_readinto(bytes([5]), buf)
    print(list(buf))
    regs.write(bytes([9, 1, 2, 3, 4, 5, 6]), start=-2)
    regs.write(bytes([12, 99, 98]), end=100)
    regs.write(bytes([2]))
    regs.readinto(buf, start=1)
    print(list(buf))
sensor = I2CDevice(i2c0, 0x41)
with sensor:
    raw = bytearray(2)
    for reg in (0xfe, 0xff, 0x00, 0x01):
        sensor.write_then_readinto(bytes([reg]), raw)
        print(hex(raw[0] << 8 | raw[1]))
handshake()
"""
    regs = {}

    def driver(b, ctl):
        b.wait()
        attach(ctl)
        ctl.request("set_registers", bus=0, address=0x40, register=5, bytes=[7, 8, 9])
        ctl.request("set_sensor", bus=0, address=0x41, temperature=25.0, humidity=40.0)
        b.release()
        b.wait()
        regs["0x40"] = ctl.request("registers", bus=0, address=0x40)["registers"]
        b.release()

    out = run_program(v, src, driver).splitlines()
    # 25 C -> (25 + 40) / 165 * 65536; 40 % -> 0.4 * 65536.
    check(out == ["[64, 65] [8]", "[7, 8, 9]", "[7, 10, 20]", "0x5449", "0x1050",
                  hex(int(65 / 165 * 65536)), hex(int(0.4 * 65536))], "program said %r" % out)
    # start=-2 sent the last two bytes (pointer 5, data 6); end=100 all three.
    check(regs["0x40"] == [0, 0, 10, 20, 30, 6, 8, 9, 0, 0, 0, 0, 99, 98, 0, 0], "registers %r" % regs["0x40"])


def test_i2c_errors(v):
    src = """
i2c = board.I2C1()
i2c.try_lock()
handshake()
for addr in (0x50, 0x08):
    try:
        i2c.writeto(addr, b"\\x00")
        print(addr, "ok")
    except OSError as e:
        print(addr, e.errno)
handshake()
for _ in range(3):
    try:
        i2c.writeto(0x08, b"\\x00")
        print("ok")
    except OSError as e:
        print(e.errno)
handshake()
try:
    i2c.readfrom_into(0x08, bytearray(1))
except OSError as e:
    print(e.errno)
print(i2c.probe(0x08))
"""

    def driver(b, ctl):
        b.wait()
        ctl.request("attach_i2c", bus=1, address=0x08, model="registers")
        b.release()
        b.wait()
        ctl.request("i2c_error", bus=1, error=-16, count=2)
        b.release()
        b.wait()
        # The stand-in's errno values are the host's: ENOTSUP is 95 there.
        ctl.request("i2c_error", bus=1, error=-95, count=1)
        b.release()

    out = run_program(v, src, driver).splitlines()
    # No device: EIO; the injected EBUSY stays EBUSY; ENOTSUP becomes EOPNOTSUPP.
    check(out == ["80 5", "8 ok", "16", "16", "ok", "95", "True"], "program said %r" % out)


def test_board_config_file(v):
    with tempfile.TemporaryDirectory() as tmp:
        config = os.path.join(tmp, "board.jsonl")
        with open(config, "w") as f:
            f.write("# a sensor on the first bus\n")
            f.write('{"cmd": "attach_i2c", "bus": 0, "address": 64, "model": "hdc1080"}\n')
        out = run_program(v, "i = board.I2C0(); i.try_lock(); print(i.scan())\n", extra=("--board-config", config))
        check(out.strip() == "[64]", out)
        with open(config, "w") as f:
            f.write('{"cmd": "attach_i2c", "bus": 2, "address": 64, "model": "hdc1080"}\n')
        r = subprocess.run([v, "run", "--board-config", config, os.devnull], capture_output=True, text=True)
        check(r.returncode == 2 and "bus" in r.stderr, "bad config: %r" % (r.stderr,))


def test_control_channel_refuses_bad_requests(v):
    src = "handshake()\n"

    def driver(b, ctl):
        b.wait()
        for bad in (dict(cmd="set_pin", pin=30, level=1), dict(cmd="set_pin", pin=3, level=2),
                    dict(cmd="attach_i2c", bus=0, address=128, model="registers"),
                    dict(cmd="attach_i2c", bus=0, address=1, model="eeprom"),
                    dict(cmd="registers", bus=0, address=9), dict(cmd="nothing"),
                    dict(cmd="encoder", pin_a=4, pin_b=4, steps=1)):
            try:
                ctl.request(bad.pop("cmd"), **bad)
                raise AssertionError("accepted %r" % bad)
            except BoardControlError:
                pass
        ctl.sock.sendall(b"not json\n")
        ctl.pending = b""
        check(b'"ok":false' in ctl.sock.recv(4096), "garbage accepted")
        b.release()

    run_program(v, src, driver)


# --- encoder ------------------------------------------------------------

def test_encoder_counts(v):
    src = """
import rotaryio
enc = rotaryio.IncrementalEncoder(board.GP10, board.GP11)
print(enc.position, enc.divisor)
for _ in range(5):
    handshake()
    print(enc.position)
enc.divisor = 2
enc.position = 100
handshake()
print(enc.position)
enc.deinit()
enc.deinit()
try:
    enc.position
except ValueError as e:
    print("deinit")
with rotaryio.IncrementalEncoder(board.GP12, board.GP13, divisor=1) as e2:
    handshake()
    print(e2.position)
try:
    rotaryio.IncrementalEncoder(board.GP12, 5)
except TypeError as e:
    print(e)
"""
    # The pins idle high (pull-ups): state 3. One detent is 3 -> 1 -> 0 -> 2 -> 3
    # one way and 3 -> 2 -> 0 -> 1 -> 3 the other.
    turns = [dict(states=[1, 0, 2, 3]), dict(states=[1, 0, 2, 3] * 2),
             dict(states=[2, 0, 1, 3] * 3), dict(states=[1, 3, 1, 3, 1, 0, 1, 0, 2, 3]),
             dict(states=[0, 3])]

    def driver(b, ctl):
        ctl.request("set_pin", pin=10, level=None)
        for turn in turns:
            b.wait()
            ctl.request("encoder", pin_a=10, pin_b=11, **turn)
            b.release()
        b.wait()
        ctl.request("encoder", pin_a=10, pin_b=11, states=[1, 0, 2, 3])
        b.release()
        b.wait()
        ctl.request("encoder", pin_a=12, pin_b=13, steps=-2)
        b.release()

    out = run_program(v, src, driver).splitlines()
    # +1, +2 more, -3, a bounce (one net detent), an impossible jump (no count);
    # then divisor 2 from 100: one detent is two steps; divisor 1 counts each
    # transition.
    check(out == ["0 4", "1", "3", "0", "1", "1", "102", "deinit", "-8",
                  "pin_b must be of type Pin, not int"], "program said %r" % out)


# --- nvm ----------------------------------------------------------------

def test_nvm_persists_in_flash(v):
    with tempfile.TemporaryDirectory() as tmp:
        flash = os.path.join(tmp, "flash.bin")
        run_program(v, """
import microcontroller
nvm = microcontroller.nvm
nvm[0:3] = b"abc"
nvm[4095] = 7
nvm[4000:4002] = bytearray(b"xy")
""", flash=flash)
        out = run_program(v, """
import microcontroller
nvm = microcontroller.nvm
print(len(nvm), bool(nvm), nvm[0:3], nvm[4095], nvm[-1], bytes(nvm[4000:4002]), nvm[3])
""", flash=flash)
        check(out.strip() == "4096 True bytearray(b'abc') 7 7 b'xy' 255", out)
        with open(flash, "rb") as f:
            f.seek(NVM_OFFSET)
            page = f.read(4096)
        check(page[0:3] == b"abc" and page[4095] == 7 and page[4000:4002] == b"xy" and page[3] == 0xFF,
              "flash page %r" % page[:8])


def test_nvm_errors(v):
    src = """
import array, microcontroller
nvm = microcontroller.nvm
for stmt in ("nvm[0] = 256", "nvm[0] = -1", "nvm[0:3] = b'ab'", "nvm[::2]", "nvm[0:2] = [1, 2]",
             "nvm[0:4] = array.array('H', [1, 2])", "nvm[4096]", "del nvm[0]", "nvm[0:1] = 'a'"):
    try:
        exec(stmt)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)
"""
    out = run_program(v, src).splitlines()
    check(out == ["ValueError bytes must be 0-255", "ValueError bytes must be 0-255",
                  "ValueError Slice and value different lengths.",
                  "NotImplementedError only slices with step=1 (aka None) are supported",
                  "NotImplementedError array/bytes required on right side",
                  "ValueError Array values should be single bytes.",
                  "IndexError index out of range",
                  "TypeError 'ByteArray' object doesn't support item deletion",
                  "NotImplementedError array/bytes required on right side"], "program said %r" % out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    ap.add_argument("--skip", action="append", default=[], help="a test to leave out (with the reason)")
    args = ap.parse_args()
    tests = [(n, f) for n, f in sorted(globals().items()) if n.startswith("test_")]
    passed = failed = skipped = 0
    for name, fn in tests:
        if name in args.skip:
            skipped += 1
            continue
        try:
            fn(args.velmora)
            passed += 1
        except Exception as e:
            failed += 1
            print("FAIL %s: %s" % (name, e))
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0



# --- SD card ------------------------------------------------------------

SPI_BOARD = ("--board", "velmora_pico2_spi_test")


def make_image(path, mib, fat=True):
    with open(path, "wb") as f:
        f.truncate(mib * 1024 * 1024)
    if fat:
        subprocess.run(["mkfs.fat", "-n", "CARD", path], check=True, capture_output=True)


def fsck(path):
    return subprocess.run(["fsck.fat", "-n", path], capture_output=True, text=True)


def test_sd_card_kinds(v):
    src = """
import sdcardio
spi = board.SPI()
for _ in range(4):
    handshake()
    try:
        sd = sdcardio.SDCard(spi, board.SD_CS)
        print(sd.count())
        buf = bytearray(512)
        sd.readblocks(1, buf)
        print(buf[:4] == b"card")
        sd.deinit()
    except OSError as e:
        print("OSError", e)
"""
    with tempfile.TemporaryDirectory() as tmp:
        images = {}
        for kind, mib in (("sdhc", 2), ("sdsc", 3), ("v1", 1)):
            images[kind] = os.path.join(tmp, kind + ".img")
            make_image(images[kind], mib, fat=False)
            with open(images[kind], "r+b") as f:
                f.seek(512)
                f.write(b"card")

        def driver(b, ctl):
            for kind in ("sdhc", "sdsc", "v1"):
                b.wait()
                ctl.request("sd_insert", cs=17, image=images[kind], kind=kind)
                b.release()
            b.wait()
            ctl.request("sd_remove")
            b.release()

        out = run_program(v, src, driver, extra=SPI_BOARD).splitlines()
    check(out == ["4096", "True", "6144", "True", "2048", "True", "OSError no SD card"], "program said %r" % out)


def test_sd_card_slow_start_times_out(v):
    src = """
import sdcardio
handshake()
try:
    sdcardio.SDCard(board.SPI(), board.SD_CS)
except OSError as e:
    print(e)
handshake()
print(sdcardio.SDCard(board.SPI(), board.SD_CS).count())
"""
    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "card.img")
        make_image(image, 1, fat=False)

        def driver(b, ctl):
            b.wait()
            ctl.request("sd_insert", cs=17, image=image, kind="sdhc", slow=1000000)
            b.release()
            b.wait()
            ctl.request("sd_insert", cs=17, image=image, kind="sdhc", slow=3)
            b.release()

        out = run_program(v, src, driver, extra=SPI_BOARD).splitlines()
    check(out == ["timeout waiting for v2 card", "2048"], "program said %r" % out)


def test_sd_card_blocks_and_errors(v):
    src = """
import sdcardio
handshake()
sd = sdcardio.SDCard(board.SPI(), board.SD_CS, baudrate=4000000)
data = bytearray(i & 0xff for i in range(2048))
sd.writeblocks(10, data[:1024])
sd.writeblocks(12, data[1024:])
sd.writeblocks(40, data[:512])
back = bytearray(2048)
sd.readblocks(10, back)
print(back == data)
one = bytearray(512)
sd.readblocks(40, one)
print(one == data[:512])
sd.writeblocks(20, bytearray(0))
sd.readblocks(0, bytearray(0))
sd.sync()
for bad in (lambda: sd.readblocks(0, bytearray(1000)), lambda: sd.writeblocks(0, b"x"),
            lambda: sd.readblocks(0, b"\\0" * 512), lambda: sdcardio.SDCard(board.I2C0(), board.SD_CS),
            lambda: sdcardio.SDCard(board.SPI(), 17)):
    try:
        bad()
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
sd.deinit()
sd.deinit()
for call in (sd.count, sd.sync, lambda: sd.readblocks(0, one), lambda: sd.writeblocks(0, one)):
    try:
        call()
    except ValueError as e:
        print("deinit")
"""
    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "card.img")
        make_image(image, 1, fat=False)

        def driver(b, ctl):
            b.wait()
            ctl.request("sd_insert", cs=17, image=image, kind="sdsc")
            b.release()

        out = run_program(v, src, driver, extra=SPI_BOARD).splitlines()
        with open(image, "rb") as f:
            raw = f.read()
    check(out == ["True", "True", "ValueError Buffer must be a multiple of 512 bytes",
                  "ValueError Buffer must be a multiple of 512 bytes",
                  "TypeError object with buffer protocol required",
                  "TypeError spi must be of type SPI, not I2C",
                  "TypeError 'int' object does not support 'DigitalInOut'"] + ["deinit"] * 4,
          "program said %r" % out)
    expect = bytes(i & 0xff for i in range(2048))
    check(raw[10 * 512:14 * 512] == expect and raw[40 * 512:41 * 512] == expect[:512], "image blocks differ")


def test_sd_card_fat_volume(v):
    src = """
import os, sdcardio, storage
handshake()
sd = sdcardio.SDCard(board.SPI(), board.SD_CS)
storage.mount(storage.VfsFat(sd), "/sd")
os.mkdir("/sd/logs")
for i in range(3):
    with open("/sd/logs/run%d.txt" % i, "w") as f:
        f.write("line %d\\n" % i * 200)
print(sorted(os.listdir("/sd/logs")), os.stat("/sd/logs/run2.txt")[6])
with open("/sd/big.bin", "wb") as f:
    f.write(bytes(range(256)) * 40)
handshake()
try:
    with open("/sd/more.bin", "wb") as f:
        for _ in range(50):
            f.write(bytes(range(256)) * 8)
            f.flush()
    print("no error")
except OSError as e:
    print("OSError")
"""
    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "card.img")
        make_image(image, 4)
        seen = {}

        def driver(b, ctl):
            b.wait()
            ctl.request("sd_insert", cs=17, image=image, kind="sdhc")
            b.release()
            b.wait()
            # The volume is synced and closed at this point: it must be clean.
            seen["fsck"] = fsck(image)
            listing = subprocess.run(["mdir", "-b", "-i", image, "::/logs"], capture_output=True, text=True)
            seen["mdir"] = listing.stdout
            b.release()
            # Pull the card while the program writes (or is about to).
            ctl.request("sd_remove")

        out = run_program(v, src, driver, extra=SPI_BOARD).splitlines()
        check(out == ["['run0.txt', 'run1.txt', 'run2.txt'] 1400", "OSError"], "program said %r" % out)
        check(seen["fsck"].returncode == 0, "fsck after normal use: %s" % seen["fsck"].stdout)
        check("RUN2.TXT" in seen["mdir"].upper(), "mdir: %r" % seen["mdir"])
        # After the removal the volume may need repair, and repair must work.
        subprocess.run(["fsck.fat", "-a", image], capture_output=True)
        after = fsck(image)
        check(after.returncode == 0, "not repairable: %s" % after.stdout)
        got = subprocess.run(["mtype", "-i", image, "::/big.bin"], capture_output=True)
        check(got.stdout == bytes(range(256)) * 40, "big.bin lost")


if __name__ == "__main__":
    sys.exit(main())
