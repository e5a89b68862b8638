# Makes each heap allocation of a set of operations fail in turn (the first,
# the second, ...): every attempt must either raise MemoryError or give the
# right result, and the interpreter must go on working afterwards.
# requires: _faultinject
# expect: dict ok
# expect: list ok
# expect: str ok
# expect: bigint ok
# expect: class ok
# expect: closure ok
# expect: generator ok
# expect: exception ok
# expect: format ok
# expect: after all: 4950
import _faultinject


def build_dict():
    d = {}
    for i in range(20):
        d["k%d" % i] = i
    return sorted(d.items())[:3]


def build_class():
    class C:
        def __init__(self, v):
            self.v = v

        def twice(self):
            return self.v * 2

    return C(21).twice()


def closure():
    def outer(a):
        def inner(b):
            return a + b
        return inner
    return outer(40)(2)


def raise_and_catch():
    try:
        raise ValueError("x" * 10)
    except ValueError as e:
        # Making an exception never raises MemoryError: short of memory it
        # keeps its type and loses its arguments.
        return str(e) in ("x" * 10, "")


def bigint():
    a, b = 3, 7
    return (a**80 * b**40) % 1000003


CASES = [
    ("dict", build_dict),
    ("list", lambda: [i * i for i in range(30)][-3:]),
    ("str", lambda: "-".join(str(i) for i in range(15)).upper()),
    ("bigint", bigint),
    ("class", build_class),
    ("closure", closure),
    ("generator", lambda: list(x + 1 for x in range(12))),
    ("exception", raise_and_catch),
    ("format", lambda: "{} {:>6} {!r}".format(1, "ab", [1, 2])),
]

for name, f in CASES:
    want = f()
    raised = 0
    wrong = []
    for n in range(60):
        _faultinject.fail_alloc_after(n)
        try:
            got = f()
        except MemoryError:
            raised += 1
            got = want
        _faultinject.fail_alloc_after(-1)
        if got != want:
            wrong.append((n, got))
        _faultinject.collect()
    # Every case allocates, so its first allocation failing must show.
    print(name, "ok" if raised > 0 and not wrong else ("raised %d wrong %r" % (raised, wrong)))

print("after all:", sum(range(100)))
