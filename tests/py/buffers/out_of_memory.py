# Makes each heap allocation of the buffer operations fail in turn: an
# operation that raises MemoryError must leave its buffer exactly as it was,
# one that succeeds must give the right result.
# requires: _faultinject
# expect: append ok
# expect: extend ok
# expect: extend from itself ok
# expect: slice store growing ok
# expect: slice store from itself ok
# expect: repeat in place ok
# expect: repeat in place of a viewed buffer ok
# expect: concatenate ok
# expect: construct ok
# expect: methods ok
import _faultinject
from array import array


pins = []


def boxed_in(data):
    # A buffer with a live block right after its own, so that growing it has
    # to allocate a new block rather than extend the old one in place.
    b = bytearray(data)
    pins.append(bytearray(1))
    return b


def boxed_in_array(typecode, items):
    a = array(typecode, items)
    pins.append(bytearray(1))
    return a


def store_grow(b):
    b[2:3] = bytes(40)


def store_from_itself(b):
    b[1:2] = memoryview(b)[2:]


def repeat(a):
    a *= 7


def viewed(data):
    b = bytearray(data)
    pins.append(memoryview(b))
    return b


CASES = [
    ("append", lambda: boxed_in(b"x" * 16), lambda b: b.append(7)),
    ("extend", lambda: array("h", [1, 2]), lambda a: a.extend(array("h", range(30)))),
    ("extend from itself", lambda: boxed_in(b"abcdefghijklmnop"), lambda b: b.extend(b)),
    ("slice store growing", lambda: boxed_in(b"abcdef"), store_grow),
    ("slice store from itself", lambda: boxed_in(b"abcdefgh" * 3), store_from_itself),
    ("repeat in place", lambda: boxed_in_array("i", [1, 2, 3]), repeat),
    ("repeat in place of a viewed buffer", lambda: viewed(b"view"), repeat),
    ("concatenate", lambda: bytearray(b"abc"), lambda b: b + memoryview(b"defghijklmnopqrstuvwxyz" * 2)),
    ("construct", lambda: None, lambda _: (bytearray(range(50)), array("q", range(20)), array("b", b"xyz"))),
    ("methods", lambda: bytearray(b"  split me, then join  "),
     lambda b: bytearray(b"-").join(b.strip().split()) + b.replace(b"e", b"EE").upper()),
]

for name, make, op in CASES:
    want_obj = make()
    want = op(want_obj)
    wrong = []
    raised = 0
    for n in range(80):
        obj = make()
        before = None if obj is None else bytes(obj)
        _faultinject.fail_alloc_after(n)
        try:
            got = op(obj)
        except MemoryError:
            _faultinject.fail_alloc_after(-1)
            raised += 1
            if obj is not None and bytes(obj) != before:
                wrong.append((n, "changed"))
            continue
        _faultinject.fail_alloc_after(-1)
        if got != want or (obj is not None and bytes(obj) != bytes(want_obj)):
            wrong.append((n, got))
        _faultinject.collect()
    pins.clear()
    print(name, "ok" if raised > 0 and not wrong else ("raised %d wrong %r" % (raised, wrong[:3])))
