# Guards the firmware's own answers where CPython on this host cannot be the
# reference: native alignment follows the board's ABI (8-byte fields 8-aligned,
# measured from the record start), half floats round half up and flush tiny
# values to zero, 'd' unpacks to single precision, '=' is little-endian, and
# the error texts.
import struct

for fmt in ("@bI", "<bI", "@b2sI", "@bq", "@bd", "@hq", "@bhbi", "@iq", "@qb", "@be", "@bf", "=bq", "!bq"):
    print(fmt, struct.calcsize(fmt))
print(struct.pack("@bq", 1, -1).hex(), struct.pack("@hd", 2, 1.0).hex())
print(struct.unpack("@bq", bytes([5]) + bytes(7) + bytes([1, 0, 0, 0, 0, 0, 0, 0])))
print(struct.pack("=H", 1).hex())

# Half precision: ties round up, overflow by rounding gives infinity, values
# below the smallest subnormal become signed zeros.
for v in (1 + 2.0 ** -11, 65520.0, 1e-8, -1e-8, 3e-8, 1e-40, -1e6):
    print(struct.pack("<e", v).hex())
for h in ("007c", "00fc", "0080"):
    print(h, struct.unpack("<e", bytes.fromhex(h))[0])
print(struct.unpack("<e", bytes.fromhex("007e"))[0] != struct.unpack("<e", bytes.fromhex("007e"))[0])
print(struct.unpack("<e", b"\x01\x00")[0] == 2.0 ** -24, struct.unpack("<e", b"\xff\x03")[0] == 1023 * 2.0 ** -24)
print(struct.unpack(">d", bytes.fromhex("3ff0000010000000")))

def attempt(f, *args):
    try:
        print(f(*args))
    except Exception as e:
        print(type(e).__name__ + ":", e)

attempt(struct.calcsize, "b I")
attempt(struct.calcsize, "z")
attempt(struct.calcsize, "3")
attempt(struct.pack, "2I", 1)
attempt(struct.pack, "B", 256)
attempt(struct.pack, "<h", 40000)
attempt(struct.pack, "<Q", -1)
attempt(struct.pack, "<Q", 2 ** 64)
attempt(struct.pack, "s", 5)
attempt(struct.unpack, "<I", b"abc")
attempt(struct.unpack_from, "<I", b"ab")
attempt(struct.unpack_from, "<I", b"abcd", -100)
attempt(struct.unpack_from, "<I", b"abcd", 2)
attempt(struct.pack_into, "<I", b"abcd", 0, 1)
attempt(struct.unpack_from, "<1000000000q", b"")
print(struct.calcsize("1000000000q"))
try:
    struct.pack("1000000000q")
except MemoryError:
    print("MemoryError")
try:
    struct.calcsize("99999999999s")
except OverflowError:
    print("OverflowError")
