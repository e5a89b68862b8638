# Guards against the buffer types' range checks and argument checks letting a
# bad value through, raising the wrong error, or failing to refuse what the
# firmware does not support (deletion, strided slices, float comparisons).
from array import array

def check(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)

def store(obj, index, value):
    obj[index] = value
    return obj

def delete(obj, index):
    del obj[index]

# Construction.
check(lambda: bytearray(-1))
check(lambda: bytearray(3, 4))
check(lambda: bytearray("ab"))
check(lambda: bytearray(b"a", x=1))
check(lambda: bytearray(1, 2, 3, 4))
check(lambda: bytearray(1.5))
check(lambda: array("i", b"\x01"))
check(lambda: array("h", bytearray(b"abc")))
check(lambda: array("x"))
check(lambda: array("e"))
check(lambda: array("?"))
check(lambda: array(""))
check(lambda: array(b"i"))
check(lambda: array())
check(lambda: array("i", [1], 2))
check(lambda: array("i", ["1"]))
check(lambda: array("b", [128]))
check(lambda: memoryview())
check(lambda: memoryview(1))
check(lambda: memoryview([1]))

# Element range checks: the error names the element size.
for code, bad in [("b", 128), ("b", -129), ("B", 256), ("B", -1), ("h", 32768), ("H", 65536), ("H", -1),
                  ("i", 2**31), ("i", -2**31 - 1), ("I", 2**32), ("I", -1), ("l", 2**31), ("L", -1),
                  ("q", 2**63), ("q", -2**63 - 1), ("Q", 2**64), ("Q", -1)]:
    check(lambda: store(array(code, [0]), 0, bad))
check(lambda: store(bytearray(1), 0, 256))
check(lambda: store(bytearray(1), 0, -1))
check(lambda: store(bytearray(1), 0, 1.0))
check(lambda: store(bytearray(1), 0, None))
check(lambda: store(array("f", [0]), 0, "x"))
check(lambda: store(array("i", [0]), 0, True))
check(lambda: bytearray(b"ab").append(300))
check(lambda: bytearray(b"ab").extend([1, 256]))
# A buffer extends by whole elements.
a = array("H")
a.extend(b"abc")
print(a)
check(lambda: len(bytes(array("l", [1, 2]))))

# Indices and slices.
check(lambda: bytearray(b"ab")[2])
check(lambda: bytearray(b"ab")[-3])
check(lambda: bytearray(b"ab")["0"])
check(lambda: array("i", [1])[1.0])
check(lambda: memoryview(b"ab")[5])
check(lambda: memoryview(b"ab")["x"])
check(lambda: store(bytearray(b"ab"), 2, 0))
check(lambda: bytearray(b"abc")[::2])
check(lambda: array("i", [1, 2])[::-1])
check(lambda: memoryview(b"abc")[1::2])
check(lambda: store(bytearray(b"abc"), slice(None, None, 2), b"xy"))
check(lambda: bytearray(b"abc")[::0])
check(lambda: delete(bytearray(b"ab"), 0))
check(lambda: delete(bytearray(b"ab"), slice(0, 1)))
check(lambda: delete(array("i", [1]), 0))
check(lambda: delete(memoryview(bytearray(1)), 0))

# Slice stores: the source must be one of the buffer types with the same
# element size, or bytes for byte-sized elements; a view keeps its length.
check(lambda: store(bytearray(b"abc"), slice(1, 2), [1]))
check(lambda: store(bytearray(b"abc"), slice(1, 2), "x"))
check(lambda: store(bytearray(b"abc"), slice(1, 2), memoryview(b"xy")))
check(lambda: store(array("i", [1, 2]), slice(0, 1), b"abcd"))
check(lambda: store(array("i", [1, 2]), slice(0, 1), array("h", [1, 2])))
check(lambda: store(array("i", [1, 2]), slice(0, 1), array("I", [7])))
check(lambda: store(array("h", [1, 2]), slice(0, 1), bytearray(b"ab")))
check(lambda: bytes(store(memoryview(bytearray(b"abc")), slice(0, 2), b"xyz")))
check(lambda: bytes(store(memoryview(bytearray(b"abc")), slice(0, 2), b"x")))
check(lambda: store(memoryview(b"abc"), slice(0, 1), b"x"))
check(lambda: store(memoryview(b"abc"), 0, 1))

# Views: writing through, read-only exporters, cast.
b = bytearray(4)
store(memoryview(b)[1:3], 1, 9)
print(b)
check(lambda: len(memoryview(bytearray(4)).cast("I")))
check(lambda: memoryview(bytearray(3)).cast("I"))
check(lambda: memoryview(bytearray(8))[1:5].cast("H"))
check(lambda: memoryview(bytearray(8)).cast("x"))
check(lambda: memoryview(bytearray(8)).cast("z"))
check(lambda: memoryview(bytearray(8)).cast(""))
check(lambda: memoryview(bytearray(8)).cast(1))
check(lambda: store(memoryview(b"abcd").cast("H"), 0, 1))
check(lambda: list(memoryview(array("h", [-2, 3])).cast("B")))
check(lambda: list(memoryview(bytearray(b"\x01\x00\x02\x00"))[2:].cast("h")))
check(lambda: memoryview(b"ab").decode())

# Operators: comparisons go by the raw bytes of equal codes; `in` searches
# only a bytearray, and refuses numbers.
check(lambda: bytearray(b"abc") == b"abc")
check(lambda: bytearray(b"abc") == "abc")
check(lambda: "abc" == bytearray(b"abc"))
check(lambda: bytearray(b"abc") != memoryview(b"abd"))
check(lambda: bytearray(b"ab") < b"ac")
check(lambda: bytearray(b"\xff") > array("B", [1]))
check(lambda: bytearray(b"a") == array("b", [97]))
check(lambda: bytearray(b"a") < 1)
check(lambda: bytearray(b"a") == None)
check(lambda: array("i", [1]) == array("i", [1]))
check(lambda: array("I", [1]) == array("i", [1]))
check(lambda: array("b", [1]) == array("h", [1]))
check(lambda: array("i") < array("i"))
check(lambda: array("f", [1.0]) == array("f", [1.0]))
check(lambda: array("d") == array("d"))
check(lambda: b"b" in bytearray(b"abc"))
check(lambda: "b" in bytearray(b"abc"))
check(lambda: memoryview(b"b") in bytearray(b"abc"))
check(lambda: b"" in bytearray())
check(lambda: 1 in bytearray(b"abc"))
check(lambda: 2**40 in bytearray(b"abc"))
check(lambda: 1.5 in bytearray(b"abc"))
check(lambda: None in bytearray(b"abc"))
check(lambda: b"a" in array("b", [97]))
check(lambda: 97 in array("b", [97]))
check(lambda: bytearray(b"a") + 1)
check(lambda: bytearray(b"a") + "bc")
check(lambda: bytearray(b"a") + [1])
check(lambda: array("h", [1]) + b"\x02\x00\x03")
check(lambda: memoryview(b"a") + b"b")
check(lambda: bytearray(b"ab") * 1.5)
check(lambda: bytearray(b"ab") * 2**40)
check(lambda: list(memoryview(b"ab") * 2))
check(lambda: hash(bytearray()))
check(lambda: hash(memoryview(b"")))
check(lambda: hash(array("i")))
check(lambda: bytearray(b"ab").decode(1))
check(lambda: bytearray(b"ab").find("a"))
check(lambda: bytearray(b",").join([b"a", "b"]))
check(lambda: "a".find(bytearray(b"a")))
check(lambda: bytearray.fromhex("1"))
check(lambda: bytearray(b"a").split(b""))
check(lambda: bytearray(b"ab").index(b"z"))

# A block that cannot grow leaves the object as it was.
def repeat_in_place(obj, n):
    obj *= n

b = bytearray(b"abc")
check(lambda: repeat_in_place(b, 10**6))
a = array("i", [1, 2])
check(lambda: repeat_in_place(a, 10**7))
check(lambda: b.extend(memoryview(bytearray(10**6))))
check(lambda: b * 10**6)
print(b, a)
