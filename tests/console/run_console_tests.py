#!/usr/bin/python3
"""Prompt sessions over a pseudo-terminal: `velmora repl` driven like a user's
serial terminal (pexpect), and the raw prompt driven byte for byte, partly
through tools/rawconsole.py, its host client. Ends with "N passed, N failed".

The friendly-prompt tests check what the terminal receives, so a redraw that
sends the wrong cursor moves fails here even when the line's text is right.
"""
import argparse
import os
import re
import sys
import time

import pexpect

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import rawconsole  # noqa: E402

VELMORA = None
TIMEOUT = 10
BANNER = re.compile(rb"Halvane Velmora [^\r\n]*; Raspberry Pi Pico 2 with rp2350a\r\n")


def spawn(*args):
    child = pexpect.spawn(VELMORA, ["repl", *args], timeout=TIMEOUT, cwd="/", echo=False)
    child.delaybeforesend = None
    child.expect(BANNER)
    child.expect_exact(b">>> ")
    return child


def close(child):
    child.close(force=True)


def typed(child, keys, answer):
    """Sends keys and checks the exact bytes the terminal receives next."""
    child.send(keys)
    child.expect_exact(answer)
    if child.before:
        raise AssertionError("unexpected bytes before %r: %r" % (answer, child.before))


# -- the friendly prompt ------------------------------------------------------

def test_expressions_and_statements():
    c = spawn()
    typed(c, b"1+1\r", b"1+1\r\n2\r\n>>> ")
    typed(c, b"x = 1\r", b"x = 1\r\n>>> ")          # a statement prints nothing
    typed(c, b"\r", b"\r\n>>> ")                    # an empty line
    typed(c, b"1/0\r", b"1/0\r\nTraceback (most recent call last):\r\n")
    c.expect_exact(b"ZeroDivisionError: division by zero\r\n>>> ")
    close(c)


def test_line_editing():
    c = spawn()
    # Left twice, insert: the rest of the line is rewritten and the cursor
    # goes back with backspace bytes.
    typed(c, b"prt(5)", b"prt(5)")
    typed(c, b"\x1b[D\x1b[D\x1b[D\x1b[D", b"\b\b\b\b")
    typed(c, b"i", b"it(5)\b\b\b\b")
    typed(c, b"n", b"nt(5)\b\b\b\b")
    # End, then Enter runs the corrected line.
    typed(c, b"\x1b[F\r", b"t(5)\r\n5\r\n>>> ")
    # Home over more than 4 columns uses ESC [ n D; backspace in the middle
    # erases to the end of the line and redraws the rest.
    typed(c, b"abcdefg", b"abcdefg")
    typed(c, b"\x01", b"\x1b[7D")
    typed(c, b"\x1b[C\x1b[C", b"ab")
    typed(c, b"\x7f", b"\b\x1b[Kcdefg\x1b[5D")
    typed(c, b"\x1b[3~", b"\x1b[Kdefg\b\b\b\b")          # delete at the cursor
    typed(c, b"\x03", b"\r\n>>> ")                        # CTRL-C drops the line
    # Columns count characters: a two-byte character is one column.
    typed(c, "s = 'é'".encode(), "s = 'é'".encode())
    typed(c, b"\x01", b"\x1b[7D")
    typed(c, b"\x05\r", b"s = '\xc3\xa9'\r\n>>> ")
    typed(c, b"len(s)\r", b"len(s)\r\n1\r\n>>> ")
    close(c)


def test_history():
    c = spawn()
    for line in (b"a = 10", b"b = 20", b"a + b"):
        c.send(line + b"\r")
        c.expect_exact(b">>> ")
    typed(c, b"\x1b[A", b"a + b")
    typed(c, b"\x1b[A", b"\x1b[5Db = 20")
    typed(c, b"\x1b[B", b"\x1b[6D\x1b[Ka + b")             # shorter: the rest is erased
    typed(c, b"\x1b[B", b"\x1b[5D\x1b[K")                 # past the newest: an empty line
    typed(c, b"\x1b[A\r", b"a + b\r\n30\r\n>>> ")
    close(c)


def test_completion():
    c = spawn()
    typed(c, b"imp\t", b"import ")
    typed(c, b"sys\r", b"sys\r\n>>> ")
    typed(c, b"sys.ver\t", b"sys.version")
    # Several candidates with nothing in common to add: the list, then the
    # prompt and the line again.
    typed(c, b"\t", b"\r\nversion         version_info\r\n>>> sys.version")
    typed(c, b"_info\r", b"_info\r\n(3, 4, 0)\r\n>>> ")
    close(c)


def test_blocks_and_auto_indent():
    c = spawn()
    typed(c, b"def f(x):\r", b"def f(x):\r\n...     ")
    typed(c, b"return x * 2\r", b"return x * 2\r\n...     ")
    # Enter on indentation only keeps asking; two blank lines stop the
    # indentation, and an empty line ends the statement.
    typed(c, b"\r", b"\r\n...     ")
    typed(c, b"\r", b"\r\n... ")
    typed(c, b"\r", b"\r\n>>> ")
    typed(c, b"f(21)\r", b"f(21)\r\n42\r\n>>> ")
    # Pasted code brings its own indentation: the first space takes back 3 of
    # the 4 added spaces, so the line is indented once.
    typed(c, b"for i in range(2):\r", b"for i in range(2):\r\n...     ")
    typed(c, b" ", b"\b\b\b\x1b[K")
    typed(c, b"   print(i)\r", b"   print(i)\r\n...     ")
    # Backspace over automatic indentation removes 4 spaces at a time.
    typed(c, b"\x7f", b"\b\b\b\b\x1b[K")
    typed(c, b"\r", b"\r\n0\r\n1\r\n>>> ")
    # An unterminated triple-quoted string keeps asking.
    typed(c, b"s = '''a\r", b"s = '''a\r\n... ")
    typed(c, b"b'''\r", b"b'''\r\n>>> ")
    typed(c, b"s\r", b"s\r\n'a\\nb'\r\n>>> ")
    close(c)


def test_paste_mode():
    c = spawn()
    typed(c, b"\x05", b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ")
    typed(c, b"def g():\r", b"def g():\r\n=== ")
    typed(c, b"    return 7\r", b"    return 7\r\n=== ")     # no indentation added
    typed(c, b"print(g())\r", b"print(g())\r\n=== ")
    typed(c, b"\x04", b"\r\n7\r\n>>> ")
    typed(c, b"\x05x\x03", b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== x\r\n>>> ")
    close(c)


def test_ctrl_c_stops_a_loop():
    c = spawn()
    typed(c, b"while True:\r", b"while True:\r\n...     ")
    typed(c, b"pass\r\r\r\r", b"pass\r\n...     \r\n...     \r\n... \r\n")
    time.sleep(0.2)
    c.send(b"\x03")
    c.expect_exact(b"KeyboardInterrupt: \r\n>>> ")
    typed(c, b"2*3\r", b"2*3\r\n6\r\n>>> ")
    close(c)


def test_ctrl_d_soft_reboots():
    c = spawn()
    typed(c, b"y = 5\r", b"y = 5\r\n>>> ")
    typed(c, b"1\x04", b"1")                         # with text on the line: nothing
    typed(c, b"\x7f", b"\b\x1b[K")
    c.send(b"\x04")
    c.expect_exact(b"\r\nsoft reboot\r\n")
    c.expect(BANNER)
    c.expect_exact(b">>> ")
    # A fresh interpreter: y is gone, and so is the history.
    typed(c, b"'y' in globals()\r", b"'y' in globals()\r\nFalse\r\n>>> ")
    typed(c, b"\x1b[A\x1b[A", b"'y' in globals()")
    typed(c, b"\x03", b"\r\n>>> ")                     # the second recall found nothing older
    close(c)


def test_system_exit_and_console_streams():
    c = spawn()
    typed(c, b"import sys\r", b"import sys\r\n>>> ")
    typed(c, b"sys.stdout.write('a\\n')\r", b"sys.stdout.write('a\\n')\r\na\r\n2\r\n>>> ")
    c.send(b"sys.stdin.read(3)\r")
    c.expect_exact(b"sys.stdin.read(3)\r\n")
    c.send(b"a\rb")
    c.expect_exact(b"'a\\nb'\r\n>>> ")
    typed(c, b"sys.stdin.write('x')\r", b"sys.stdin.write('x')\r\nTraceback (most recent call last):\r\n")
    c.expect_exact(b"OSError: [Errno 1] Operation not permitted\r\n>>> ")
    typed(c, b"input('? ')\r", b"input('? ')\r\n? ")
    typed(c, b"hi\r", b"hi\r\n'hi'\r\n>>> ")
    c.send(b"raise SystemExit('bye')\r")
    c.expect_exact(b"bye\r\nsoft reboot\r\n")
    close(c)


# -- the raw prompt, byte for byte -------------------------------------------

def raw_session():
    c = spawn()
    typed(c, b"\x01", b"\r\nraw REPL; CTRL-B to exit\r\n>")
    return c


def test_raw_prompt_transcript():
    c = raw_session()
    typed(c, b"print(1)\x04", b"OK1\r\n\x04\x04>")
    typed(c, b"1/0\x04", b"OK\x04Traceback (most recent call last):\r\n"
                         b"  File \"<stdin>\", line 1, in <module>\r\n"
                         b"ZeroDivisionError: division by zero\r\n\x04>")
    typed(c, b"junk\x03print(2)\x04", b"OK2\r\n\x04\x04>")     # CTRL-C clears the buffer
    typed(c, b"\x05B\x01", b"R\x00>")                          # raw paste refused
    typed(c, b"\x05A\x01print(3)\x04", b"R\x01\x80\x00\x01\x043\r\n\x04\x04>")
    typed(c, b"\x02", b"\r\n")
    c.expect(BANNER)
    c.expect_exact(b">>> ")
    close(c)


def test_raw_paste_flow_control():
    c = raw_session()
    # A program of several windows, sent window by window: one 0x01 per 128
    # bytes consumed, after the first grant.
    program = b"".join(b"x%03d = %d\n" % (i, i) for i in range(120)) + b"print(x119 + 1)\n"
    assert len(program) % 128 != 0  # no grant comes after the last byte
    c.send(b"\x05A\x01")
    c.expect_exact(b"R\x01\x80\x00\x01")
    grants = 1
    sent = 0
    window = 128
    while sent < len(program):
        chunk = program[sent:sent + window]
        c.send(chunk)
        sent += len(chunk)
        if sent < len(program):
            c.expect_exact(b"\x01")
            grants += 1
    c.send(b"\x04")
    c.expect_exact(b"\x04120\r\n\x04\x04>")
    assert not c.before, c.before
    assert grants == len(program) // 128 + 1, (grants, len(program))
    # CTRL-C during the transfer: KeyboardInterrupt in the error output.
    typed(c, b"\x05A\x01", b"R\x01\x80\x00\x01")
    typed(c, b"x = 1\n\x03", b"\x04\x04KeyboardInterrupt: \r\n\x04>")
    close(c)


def test_rawconsole_client():
    child = spawn()
    try:
        console = rawconsole.RawConsole(child.child_fd, child.child_fd)
        console.enter_raw()
        out, err = console.exec_raw(b"for i in range(3):\n    print(i)\n")
        assert (out, err) == (b"0\r\n1\r\n2\r\n", b""), (out, err)
        big = b"s = 0\n" + b"".join(b"s += %d\n" % i for i in range(3000)) + b"print(s)\n"
        assert len(big) > 16 * 128
        out, err = console.exec_raw(big)
        assert (out, err) == (b"%d\r\n" % sum(range(3000)), b""), (out, err[-200:])
        out, err = console.exec_raw(b"print('a')\nraise ValueError('no')\n")
        assert out == b"a\r\n" and err.endswith(b"ValueError: no\r\n"), (out, err)
        # Plain raw mode, as with a board that refuses raw paste.
        console.use_raw_paste = False
        out, err = console.exec_raw(b"print(6 * 7)")
        assert (out, err) == (b"42\r\n", b""), (out, err)
    finally:
        child.close(force=True)


TESTS = [v for k, v in sorted(globals().items()) if k.startswith("test_")]


def main():
    global VELMORA
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    ap.add_argument("names", nargs="*")
    opts = ap.parse_args()
    VELMORA = os.path.abspath(opts.velmora)
    passed = failed = 0
    for test in TESTS:
        if opts.names and test.__name__ not in opts.names:
            continue
        try:
            test()
            passed += 1
        except Exception as e:  # each failure is reported, the rest still run
            failed += 1
            print("FAIL %s: %s: %s" % (test.__name__, type(e).__name__, e))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
