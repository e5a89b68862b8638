# Guards against slice stores that grow, shrink or keep the length of a buffer
# moving the tail wrongly, and against a store or extend whose source is the
# destination itself reading memory that the store has already moved or freed.
from array import array

SELF = object()
cases = [
    (b"abcd", 1, 3, b"xyz"), (b"abcd", 1, 3, b""), (b"abcd", 0, 0, b"12"), (b"abcd", 4, 4, b"!"),
    (b"abcd", 2, 1, b"Q"), (b"abcd", -1, None, b"ZZZ"), (b"abcd", None, None, b""), (b"", 0, 0, b"new"),
    (b"abcd", 1, 2, bytearray(b"uvw")), (b"abcd", 0, 4, array("B", [1, 2])),
    (b"abcdef", 1, 2, SELF), (b"abcdef", 0, 0, SELF), (b"abcdef", 2, None, SELF), (b"abc", 0, 3, SELF),
]
for init, start, stop, value in cases:
    b = bytearray(init)
    b[start:stop] = b if value is SELF else value
    print(b, len(b))

# A long run of growing and shrinking stores through the same block.
b = bytearray()
for i in range(40):
    b[len(b) // 2:len(b) // 2] = bytes([65 + i % 26]) * (i % 5)
    if i % 3 == 0:
        b[1:4] = b"-"
print(b, len(b))

for code, init, start, stop, value in [("i", [1, 2, 3], 1, 1, SELF), ("i", [1, 2, 3], 0, 2, array("i", [9])),
                                       ("h", [1, 2], 2, 2, array("h", [7, 8, 9])), ("d", [0.5], 0, 1, array("d"))]:
    a = array(code, init)
    a[start:stop] = a if value is SELF else value
    print(a)

# Same-length stores through a view, also from a view of the same memory.
b = bytearray(b"abcdef")
m = memoryview(b)
m[1:3] = b"XY"
m[4:6] = m[0:2]
print(b, bytes(m))
mv = memoryview(bytearray(4))[1:3]
mv[0] = 200
mv[-1] = 7
print(bytes(mv), bytes(mv.cast("B")))

# extend and the in-place operators, from self too.
b = bytearray(b"ab")
b.extend(b)
b.extend(b"cd")
b.extend([1, 2])
b.extend(x for x in b"!")
b.append(33)
b += bytearray(b"-")
print(b)
a = array("h", [1, -1])
a.extend(a)
a.extend([5])
a += array("h", [6])
a.append(7)
print(a)
for n in (3, 1, 0, -2):
    b = bytearray(b"ab")
    b *= n
    a = array("i", [1, 2])
    a *= n
    print(b, a, bytearray(b"xy") * n, n * array("b", [3]))
