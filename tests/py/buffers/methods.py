# Guards against the byte-string methods misreading a bytearray (as self or as
# an argument), returning bytes where a bytearray is due, or handing back self,
# which would let a change to the result change the original.
ba = bytearray(b"  a,b,,c  ")
calls = [
    ("find", (b",",)), ("find", (bytearray(b"c"), 3)), ("rfind", (b",", 0, 6)), ("index", (b"b",)),
    ("rindex", (b",",)), ("count", (b",",)), ("count", (b"",)), ("startswith", (b"  a",)),
    ("startswith", (bytearray(b"a"), 2)), ("endswith", ((b"x", b"  "),)), ("split", ()), ("split", (b",",)),
    ("split", (b",", 1)), ("rsplit", (b",", 1)), ("splitlines", ()), ("strip", ()), ("lstrip", (b" a",)),
    ("rstrip", ()), ("replace", (b",", b";")), ("replace", (b",", b"", 1)), ("partition", (b",",)),
    ("rpartition", (bytearray(b","),)), ("center", (14,)), ("lower", ()), ("upper", ()), ("isspace", ()),
    ("isalpha", ()), ("isdigit", ()), ("isupper", ()), ("islower", ()), ("hex", ()), ("decode", ()),
]
for name, args in calls:
    r = getattr(ba, name)(*args)
    same = getattr(bytes(ba), name)(*args)
    print(name, r, type(r).__name__, r == same)
print(bytearray(b"a\nb\r\nc").splitlines(True), bytearray(b"x").join([b"1", bytearray(b"2")]),
      bytearray.fromhex("01 ab"), bytearray(b"\xff\x00").hex(), b"-".join([bytearray(b"p"), b"q"]))

# Results that have self's text are new objects, never self.
b = bytearray(b"text")
for r in (b.strip(), b.replace(b"z", b"y"), b.replace(b"t", b"T", 0), b.center(2), b.partition(b"q")[0],
          b.rpartition(b"q")[2], b.lstrip(b"q"), b.split()[0]):
    r[0] = 0
    print(r is b, b)
p = bytearray(b"a=b").partition(bytearray(b"="))
p[1][0] = 33
print(p)
print(bytearray(b"abc").find(b"c", True), bytearray(b"ab").index(b"b", -1), bytearray(b"aaa").count(b"a", 1, None))
