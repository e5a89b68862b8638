# Formats parsed once and reused: the same text must give the same record
# however many other formats were used between, long formats and formats with
# many fields (not kept) must still work, and a bad format must fail every time.
import struct

formats = ["<hHiIBbf", ">3sxH", "<2h", ">q", "<4B", "<e", ">d", "<5sI"]
samples = {
    "<hHiIBbf": (-3, 60000, -70000, 4000000000, 255, -128, 0.5),
    ">3sxH": (b"ab", 513),
    "<2h": (-1, 2),
    ">q": (-(2 ** 40),),
    "<4B": (1, 2, 3, 4),
    "<e": (1.5,),
    ">d": (2.25,),
    "<5sI": (b"toolongtext", 7),
}
# More formats than are kept, in rotation, so each is evicted and parsed again.
for round_ in range(3):
    for f in formats:
        packed = struct.pack(f, *samples[f])
        print(f, struct.calcsize(f), packed, struct.unpack(f, packed))

# Many fields, and a text longer than any kept one.
many = "<" + "bH" * 12
values = tuple(i if k % 2 else -i for k, i in enumerate(range(24)))
for f in (many, many, "<" + "I" * 30, "<" + "I" * 30):
    vals = values if f == many else tuple(range(30))
    packed = struct.pack(f, *vals)
    print(len(packed), struct.calcsize(f), struct.unpack(f, packed) == vals)
    buf = bytearray(len(packed) + 3)
    struct.pack_into(f, buf, 3, *vals)
    print(struct.unpack_from(f, buf, 3) == vals)

# Errors are the same on the first and on a repeated use of a format.
for f, args in (("<hq", (1,)), ("<B", (256,)), ("<B", (-1,)), ("<h", (40000,)),
                ("<3", (1,)), ("<hz", (1, 2)), ("<H", (1, 2)), ("<i", ("x",))):
    seen = []
    for _ in range(2):
        try:
            struct.pack(f, *args)
            seen.append("packed")
        except Exception as e:
            seen.append((type(e).__name__, str(e)))
    # The error classes differ from CPython's by design; both tries must agree.
    print(f, seen[0] != "packed", seen[0] == seen[1])
# A good format that only differs from a bad one.
print(struct.pack("<3h", 1, 2, 3))
try:
    struct.unpack("<3h", b"\x00" * 5)
except Exception:
    print("size checked")
