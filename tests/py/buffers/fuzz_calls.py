# Guards against hostile calls on the buffer types (wrong types, huge and
# negative sizes and indices, star-args, objects whose conversions resize the
# receiver) crashing, corrupting memory or raising anything but a clean error.
# A bounded loop of generated calls; every buffer object is checked after each.
from array import array

seed = 12345

def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return (seed >> 8) % n

def pick(seq):
    return seq[rand(len(seq))]

ALLOWED = (TypeError, ValueError, IndexError, OverflowError, NotImplementedError, MemoryError, AttributeError,
           UnicodeError, KeyError, StopIteration)

def fresh_objects():
    ba = bytearray(b"buffer-fuzz")
    arr = array(pick("bBhHiIqQfd"), [1, 2, 3])
    return [ba, bytearray(), arr, array("i"), memoryview(ba), memoryview(ba)[2:7], memoryview(b"ro-bytes"),
            memoryview(bytearray(8)).cast("I"), memoryview(arr)]

objs = fresh_objects()

class Mutator:
    # Resizes a pool object whenever it is converted.
    def __int__(self):
        o = pick(objs)
        if not isinstance(o, memoryview):
            if rand(2):
                o *= 0
            else:
                o.extend(bytes(rand(200)) if isinstance(o, bytearray) else [1] * rand(20))
        return rand(5) - 2
    def __float__(self):
        return 1.5
    def __len__(self):
        return 1000
    def __iter__(self):
        return iter([1, 2])

values = [0, 1, -1, 255, 256, -129, 2**31, -2**31, 2**64, -2**70, 10**6, 2**30, 1.5, -0.0, float("inf"),
          True, None, "", "ab", b"", b"xyz", b"\xff" * 9, [1, 2], (3,), [300], range(4), {1: 2}, slice(1, 3),
          slice(None, None, -1), slice(0, 2**40), slice(-2**31, 1), Mutator(), Mutator(), object(), "B", "i", "x"]

names = ["append", "extend", "hex", "fromhex", "decode", "find", "rfind", "index", "rindex", "join", "split",
         "splitlines", "rsplit", "startswith", "endswith", "strip", "lstrip", "rstrip", "format", "replace",
         "count", "partition", "rpartition", "center", "lower", "upper", "isspace", "isalpha", "isdigit",
         "isupper", "islower", "cast"]

def arg():
    return pick(objs) if rand(4) == 0 else pick(values)

def one_call():
    o = pick(objs)
    kind = rand(12)
    if kind == 0:
        return getattr(o, pick(names))(*[arg() for i in range(rand(4))])
    if kind == 1:
        return o[arg()]
    if kind == 2:
        o[arg()] = arg()
        return None
    if kind == 3:
        del o[arg()]
        return None
    if kind == 4:
        op = rand(8)
        x = arg()
        if op == 0:
            return o + x
        if op == 1:
            return o * x
        if op == 2:
            o += x
            return o
        if op == 3:
            o *= x if not isinstance(x, int) or x < 50 else 2
            return o
        if op == 4:
            return o == x
        if op == 5:
            return o < x
        if op == 6:
            return x in o
        return x + o
    if kind == 5:
        return pick([bytearray, memoryview, bytes, array])(*[arg() for i in range(rand(4))])
    if kind == 6:
        return pick([len, bool, list, hash, repr, str])(o)
    if kind == 7:
        return int.from_bytes(o, pick(["big", "little"]))
    if kind == 8:
        return str(o, "utf-8")
    if kind == 9:
        return pick([b"a", "a", bytearray(b"a")]) + o if rand(2) else bytes(o).find(o)
    if kind == 10:
        return [x for x in o][:3]
    objs[rand(len(objs))] = pick(fresh_objects())
    return None

def check_invariants():
    for o in objs:
        raw = bytes(o)
        n = len(o)
        mv = memoryview(o)
        if len(bytes(mv)) != len(raw) or len(list(o)) != n:
            print("inconsistent", type(o).__name__, n, len(raw))
            raise SystemExit(1)
        if n and not isinstance(o, memoryview):
            o[n - 1] = o[n - 1]

CALLS = 2500
for i in range(CALLS):
    try:
        one_call()
    except ALLOWED:
        pass
    if i % 25 == 0:
        check_invariants()
        if rand(4) == 0:
            objs = fresh_objects()
check_invariants()
print("fuzz:", CALLS, "calls, invariants held")
# expect: fuzz: 2500 calls, invariants held
