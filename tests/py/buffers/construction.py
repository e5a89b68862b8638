# Guards against the buffer types building the wrong elements from an
# initializer, losing or misreading elements of any type code at their range
# limits, or printing, indexing, slicing and iterating them wrongly.
from array import array

class Sized:
    # Reports more items than it gives: the array holds only what came.
    def __len__(self):
        return 5
    def __iter__(self):
        return iter([7, 8])

def gen():
    yield 1
    yield 2

for b in (bytearray(), bytearray(3), bytearray(0), bytearray(b"ab"), bytearray("ab", "utf-8"),
          bytearray("é", "utf-8", "strict"), bytearray([0, 255]), bytearray(range(3)), bytearray(gen()),
          bytearray(bytearray(b"xy")), bytearray(memoryview(b"mv")), bytearray(array("h", [1, -1])),
          bytearray((1, 2)), bytearray(Sized())):
    print(b, len(b), bool(b))

for a in (array("h"), array("i", [1, -2]), array("I", [4294967295]), array("i", b"\x01\x00\x00\x00\xff\xff\xff\xff"),
          array("b", bytearray(b"\x80\x7f")), array("H", gen()), array("l", range(3)), array("B", Sized()),
          array("f", [1.5, 2, True]), array("d", [0.25, -3]), array("q", array("b", [-1, 5]))):
    print(a, len(a), bool(a), list(a))

# The limits of every element code survive a store and a load, and the bytes
# are the little-endian two's complement the buffer exports (l and L are 4
# bytes on the board, 8 on a 64-bit host: their bytes are checked elsewhere).
limits = [("b", -128, 127), ("B", 0, 255), ("h", -32768, 32767), ("H", 0, 65535),
          ("i", -2**31, 2**31 - 1), ("I", 0, 2**32 - 1), ("l", -2**31, 2**31 - 1), ("L", 0, 2**32 - 1),
          ("q", -2**63, 2**63 - 1), ("Q", 0, 2**64 - 1)]
for code, lo, hi in limits:
    a = array(code, [lo, hi, 0, 1])
    a[2] = hi
    a[3] = lo
    print(code, list(a), bytes(a).hex() if code not in "lL" else "")
print(list(array("f", [0.5, -2.25, 1e10])), list(array("d", [0.125, 3.0])))

b = bytearray(b"hello")
print(b[0], b[-1], b[1:3], b[:0], b[3:], b[-2:], b[4:1], b[-100:100], b[:-1], b[None:2])
a = array("h", [1, 2, 3, 4])
print(a[1], a[-4], a[1:3], a[:], a[5:], type(a[1:2]).__name__)
m = memoryview(b"abcdef")
print(m[0], m[-1], len(m), bytes(m[1:4]), bytes(m[1:4][1:]), len(m[4:1]), list(m[2:4]))
print(list(b), [x for x in array("b", [-1, 2])], list(memoryview(bytearray(b"\x01\x02"))[1:]))
print(sum(bytearray(b"\x01\x02\x03")), sorted(array("i", [3, -1, 2])), max(memoryview(b"az")))
