# Guards user classes that break the protocols (odd hashes, lengths, iterators, raising __eq__/__getitem__, __init__ returning a value) and misuse of builtins: each must end in the right Python exception.
class H:
    def __init__(self, h): self.h = h
    def __hash__(self): return self.h
    def __eq__(self, o): return isinstance(o, H) and o.h == self.h
d = {H(2**70): "big", H(-5): "neg", H(0): "zero"}
print(d[H(2**70)], d[H(-5)], d[H(0)], H(3) in d, len({H(1), H(1), H(2)}))
cases = []
class BigLen:
    def __len__(self): return 2**40
class BadIter:
    def __iter__(self): return 5
class BadHash:
    def __hash__(self): return "h"
class BadNext:
    def __iter__(self): return self
class RaisingEq:
    def __eq__(self, o): raise ValueError("eq")
    __hash__ = object.__hash__ if hasattr(object, "__hash__") else None
class BadGetitem:
    def __getitem__(self, i): return 1 // 0
class BadInit:
    def __init__(self): return 5
class BadIndex:
    pass
FIVE = 5
tests = [
    ("len big", lambda: len(BigLen())),
    ("for 5", lambda: [x for x in BadIter()]),
    ("hash str", lambda: hash(BadHash())),
    ("next missing", lambda: list(BadNext())), ("eq raise", lambda: RaisingEq() in [1, 2]),
    ("getitem raise", lambda: list(BadGetitem())), ("init ret", lambda: BadInit()), ("index obj", lambda: [1, 2][BadIndex()]),
    ("call int", lambda: FIVE()), ("attr none", lambda: None.x), ("sub list", lambda: [1] - [1]), ("neg str", lambda: -"a"),
    ("unpack few", lambda: [a for a, b in [(1,)]]), ("unpack many", lambda: [a for a, b in [(1, 2, 3)]]),
    ("dict unhash", lambda: {[1]: 2}), ("set unhash", lambda: {{1}}), ("sort mixed", lambda: sorted([3, None])),
    ("int base", lambda: int("9", 8)), ("chr big", lambda: chr(0x110000)), ("range float", lambda: range(1.5)),
    ("str mul neg", lambda: "ab" * -3), ("pop empty", lambda: [].pop()), ("zip non-iter", lambda: zip(1, 2)),
    ("getattr nonstr", lambda: getattr(1, 2)), ("isinstance bad", lambda: isinstance(1, 2)), ("super bad", lambda: super(int, "x")),
    ("deep cmp", lambda: BadIndex() < BadIndex()), ("kw dup", lambda: (lambda a: a)(1, a=2)), ("star nonseq", lambda: print(*5)),
    ("type 2 args", lambda: type(1, 2)), ("exc nonexc", lambda: (_ for _ in ()).throw(5)),
]
for name, fn in tests:
    try:
        r = fn()
        print(name, "->", r if not isinstance(r, (list, BadInit)) else type(r).__name__)
    except Exception as e:
        print(name, "!", type(e).__name__)
