# Guards pack_into and unpack_from on byte arrays and memory views against
# CPython: offsets from either end, fields landing between untouched bytes,
# and views onto part of a buffer.
import struct

buf = bytearray(b"\xaa" * 16)
struct.pack_into("<HI", buf, 1, 0x102, 3)
struct.pack_into(">h", buf, -2, -2)
struct.pack_into("<3s2x", buf, 8, b"xy")
print(buf.hex())
print(struct.unpack_from("<HI", buf, 1), struct.unpack_from(">h", buf, -2), struct.unpack_from("<3s", buf, offset=8))
view = memoryview(buf)[4:12]
struct.pack_into(">I", view, 4, 0xdeadbeef)
print(buf.hex(), struct.unpack_from("<2H", view), struct.unpack(">I", view[4:8]))
for fmt, offset in (("<I", 13), ("<B", 16), ("<B", -17)):
    try:
        struct.pack_into(fmt, buf, offset, 1)
        print("packed", fmt, offset)
    except Exception:
        print("refused", fmt, offset)
print(buf.hex())
