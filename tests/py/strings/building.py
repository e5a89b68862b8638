# Texts built by + (short and long, str and bytes), and the hashes of long
# texts, which are taken when first needed: equal texts made different ways
# must hash, compare and look up alike, in dicts and sets, before and after.
parts = ["ab", "", "c", "é", "x" * 70, "y" * 300]
for a in parts:
    for b in parts:
        s = a + b
        assert len(s) == len(a) + len(b) and s.startswith(a) and s.endswith(b)
        assert s == "".join([a, b]) and hash(s) == hash("".join([a, b]))
print(("ab" + "c") == "abc", "é" + "" == "é", "" + "é" == "é")

long1 = "k" * 40 + "v" * 40
long2 = "".join(["k" * 40, "v" * 40])
long3 = ("k" * 80)[:40] + "v" * 40
d = {long1: 1}
print(d[long2], d.get(long3), long2 in d, long3 in {long1}, long1 == long2 == long3)
print(hash(long1) == hash(long2) == hash(long3), hash(long2) == hash(long2))
d[long3] = 2
print(len(d), d[long1])

# Growing a text one piece at a time, and the other string building paths.
s = ""
for i in range(300):
    s = s + str(i % 10)
s2 = "".join(str(i % 10) for i in range(300))
print(len(s), s == s2, hash(s) == hash(s2), s[:12], s[-5:], {s: 1}[s2])
big = "%s|%s" % (long1, long1)
print(big == long1 + "|" + long2, hash(big) == hash(long2 + "|" + long3))
print("{}{}".format(long1, "z") == long1 + "z", long1.upper().lower() == long1)
print(long1.replace("k", "k") == long1, long1.encode().decode() == long2)

# bytes: + with bytes and other buffers, empty operands, long results.
print(b"ab" + b"cd", b"" + b"x", b"x" + b"", b"" + bytearray(b"yz"), b"q" + bytearray(), b"" + bytearray())
print(b"a" + memoryview(b"bc"), type(b"" + bytearray(b"1")).__name__, (b"z" * 90 + b"w")[-3:])
lb = b"k" * 100 + b"w"
print(hash(lb) == hash(b"k" * 100 + b"w"), {lb: 3}[bytes(100) .replace(b"\x00", b"k") + b"w"])
for bad in (lambda: "a" + b"a", lambda: "a" + 1, lambda: "a" + None, lambda: "" + bytearray()):
    try:
        bad()
    except TypeError as e:
        print(type(e).__name__)

# str of a small int is written directly; the edges of the small range and beyond.
for v in (0, 7, -7, 10, -100, 1073741823, -1073741824, 1073741824, -1073741825, True, 2.5):
    print(str(v), len(str(v)), str(v) == repr(v), {str(v): 1}.get(repr(v)))
