#!/usr/bin/env python3
"""A client of the simulated board's control channel (standard library only).

The board (`velmora board --control unix:PATH` or `velmora run --control
unix:PATH FILE.py`) answers one JSON object per line with one JSON object per
line. This client sends requests given as JSON or as key=value pairs:

    boardctl.py unix:/tmp/board.sock set_pin pin=3 level=1
    boardctl.py unix:/tmp/board.sock edges pin=25
    boardctl.py unix:/tmp/board.sock '{"cmd": "attach_i2c", "bus": 0, "address": 64, "model": "hdc1080"}'

As a module: BoardControl("unix:PATH") (it waits for the socket to appear),
then request("edges", pin=25) -> the reply as a dict (BoardControlError when
the board refuses), wait_for_pin(pin, level), close().
"""
import json
import os
import socket
import sys
import time


class BoardControlError(Exception):
    pass


class BoardControl:
    def __init__(self, spec, timeout=20.0):
        if not spec.startswith("unix:"):
            raise ValueError("the control channel is unix:PATH")
        path = spec[5:]
        end = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > end:
                    raise
                time.sleep(0.02)
        self.sock.settimeout(timeout)
        self.pending = b""

    def request(self, cmd, **fields):
        fields["cmd"] = cmd
        self.sock.sendall(json.dumps(fields).encode() + b"\n")
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise BoardControlError("the board closed the control channel")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        reply = json.loads(line)
        if not reply.get("ok"):
            raise BoardControlError(reply.get("error", "refused"))
        return reply

    def wait_for_pin(self, pin, level, timeout=20.0):
        """Polls until the pin shows the level (the program's handshake)."""
        end = time.monotonic() + timeout
        while self.request("get_pin", pin=pin)["level"] != level:
            if time.monotonic() > end:
                raise TimeoutError("pin %d never read %d" % (pin, level))
            time.sleep(0.01)

    def close(self):
        self.sock.close()


def parse_value(text):
    try:
        return json.loads(text)
    except ValueError:
        return text


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ctl = BoardControl(argv[1])
    if argv[2].startswith("{"):
        fields = json.loads(argv[2])
        cmd = fields.pop("cmd")
    else:
        cmd = argv[2]
        fields = dict(arg.split("=", 1) for arg in argv[3:])
        fields = {k: parse_value(v) for k, v in fields.items()}
    try:
        print(json.dumps(ctl.request(cmd, **fields)))
    except BoardControlError as e:
        print("refused:", e, file=sys.stderr)
        return 1
    finally:
        ctl.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
