# Guards against the code that takes any object with a buffer (bytes and str
# operations, the number parsers, the constructors, the hex helpers, eval and
# exec) reading a bytearray, a memoryview (with its offset) or an array
# wrongly.
from array import array

sources = [bytearray(b"12"), memoryview(b"x12")[1:], memoryview(bytearray(b"12")), array("B", [49, 50])]
for s in sources:
    print(type(s).__name__, bytes(s), bytearray(s), str(s, "utf-8"), int(s) if not isinstance(s, array) else "",
          float(s) if not isinstance(s, array) else "", int.from_bytes(s, "big"), int.from_bytes(s, "little"),
          b"<" + s, b"12" == s, b"1" in s if isinstance(s, bytearray) else "", s in b"0123", bytes(s).hex(),
          bytes(memoryview(s)), len(memoryview(s)))
print(bytes(array("h", [1, -2])), bytes(memoryview(array("i", [258]))), int.from_bytes(array("H", [1]), "little"),
      b"ab" + memoryview(b"zcd")[1:], b"x".join([bytearray(b"1"), b"2"]), b"abc".find(bytearray(b"c")),
      b"a,b".split(bytearray(b",")), b"aXb".replace(bytearray(b"X"), bytearray(b"--")),
      b"ab".startswith(bytearray(b"a")), b"abc".strip(bytearray(b"ac")))
print(bytearray(b"abc").decode(), memoryview(b"h\xc3\xa9")[1:].hex(), bytearray(b"\x01\x02").hex(),
      bytes(bytearray(b"\xff")), list(bytes(memoryview(b"\x00\x80"))))
print(eval(bytearray(b"2 + 3")), float(bytearray(b"-0.5")), int(memoryview(b" 42 ")))
exec(bytearray(b"print('from exec')"))
