# Guards the little- and big-endian layouts against CPython: every integer code
# at its limits, floats that single precision holds exactly, byte strings,
# pad bytes, repeat counts and unpack_from offsets.
import struct

cases = [
    ("<b", (-128,)), (">b", (127,)), ("<B", (255,)), ("<h", (-32768,)), (">H", (65535,)),
    ("<i", (-2147483648,)), (">I", (4294967295,)), ("<l", (2147483647,)), (">L", (1,)),
    ("<q", (-9223372036854775808,)), (">q", (-2,)), ("<Q", (18446744073709551615,)), (">Q", (2 ** 40 + 5,)),
    ("!hH", (-1, 2)), ("<3B", (1, 2, 3)), (">2h3x", (-5, 6)), ("<x2xH", (0x1234,)),
    ("<f", (1.5,)), (">f", (-0.25,)), ("<d", (2.0,)), (">d", (-1024.5,)),
    ("<e", (1.0,)), (">e", (-2.0,)), ("<e", (65504.0,)), ("<e", (0.5,)),
    ("<3s", (b"a",)), (">2s", (b"abc",)), ("<0s", (b"xyz",)), ("<5sB", (b"hello", 7)),
    ("<bhiq", (1, -2, 3, -4)), (">", ()),
]
pack = struct.pack
for fmt, values in cases:
    packed = pack(fmt, *values)
    print(fmt, struct.calcsize(fmt), packed.hex(), struct.unpack(fmt, packed))

# Large integers cross the small-integer range in both directions.
for fmt in ("<I", "<i", ">Q", ">q"):
    for v in (2 ** 30 - 1, 2 ** 30, 2 ** 31 - 1, -(2 ** 30), -(2 ** 30) - 1):
        try:
            print(fmt, v, struct.unpack(fmt, struct.pack(fmt, v)))
        except Exception:
            print(fmt, v, "refused")

data = bytes(range(16))
print(struct.unpack_from("<H", data, 3), struct.unpack_from(">I", data, -4), struct.unpack_from("<2B", data))
print(struct.unpack_from(">h", data, offset=14), struct.unpack_from("<3s", buffer=data, offset=5))
print(struct.unpack("<H", b"\x01\x02"))
