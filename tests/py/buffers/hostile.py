# Guards against a store, method or format whose argument conversion runs
# Python code that resizes the buffer, and against views of a buffer that has
# since grown, shrunk or been dropped, reading or writing freed memory.
import gc
from array import array

b = bytearray()

class Shrinks:
    # Empties b (which frees its block) while being converted.
    def __int__(self):
        global b
        b *= 0
        return 1
    def __str__(self):
        global b
        b *= 0
        return "s"

class Grows:
    def __int__(self):
        b.extend(bytes(300))
        return 7

def check(f):
    global b
    b = bytearray(b"abcdef")
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)

def store(index, value):
    b[index] = value
    return b

check(lambda: store(5, Shrinks()))
check(lambda: store(Shrinks(), 7))
check(lambda: b[Shrinks():])
check(lambda: b[:Shrinks()])
check(lambda: b.find(b"a", Shrinks()))
check(lambda: b.count(b"b", 0, Shrinks()))
check(lambda: b.startswith(b"a", Shrinks()))
check(lambda: bytearray(b"{}{}").format(Shrinks(), 2))
check(lambda: b.append(Grows()) or (len(b), b[-1], b[:7]))
check(lambda: b.extend([Grows(), Grows()]) or (len(b), b[-2:]))
check(lambda: (store(Grows(), Grows()), len(b), b[7])[1:])

# Sources that are (views of) the destination, through a reallocation.
b = bytearray(b"abcdef")
b[1:2] = memoryview(b)[2:5]
print(b)
b = bytearray(b"abcdef")
b[0:1] = memoryview(b)[1:]
print(b)
b = bytearray(b"abc")
b.extend(memoryview(b))
b += b
print(b)
a = array("i", [1, 2])
a[1:1] = memoryview(a)
a.extend(a)
print(a)

# A view keeps the memory it was made from: when its exporter grows into a
# new block or empties, the view still reads and writes the old memory.
b = bytearray(b"abc")
m = memoryview(b)
b.extend(bytes(1000))
m[0] = 120
print(b[0], m[0], len(b), len(m))
b = bytearray(b"xyz")
m = memoryview(b)[1:]
b *= 0
b.append(1)
print(b, bytes(m))
b = bytearray(b"pq")
m = memoryview(b)
b.append(0)
m2 = memoryview(b)
b.extend(bytes(500))
print(bytes(m), bytes(m2), len(b))

def make_views():
    return memoryview(bytearray(b"view-of-a-dropped-bytearray"))[8:], memoryview(array("h", [7, -8])).cast("B")

v1, v2 = make_views()
gc.collect()
junk = [bytearray(b"X" * 40) for i in range(100)]
print(bytes(v1), list(v2))

# Iterating while the object changes length.
b = bytearray(b"abc")
n = 0
for x in b:
    b *= 0
    n += 1
print(n, b)
a = array("h", [1])
for x in a:
    if len(a) < 5:
        a.append(x + 1)
print(a)
