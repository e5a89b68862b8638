# Guards subclasses in realistic use: super() chains feeding __str__ in every formatting route, exception subclasses with extra attributes and cause chains, an int subclass compared and sorted against itself, a dict subclass hooking __setitem__, and a callable list subclass.
class Base:
    def __init__(self):
        self.log = ["Base"]
class Left(Base):
    def __init__(self):
        super().__init__()
        self.log.append("Left")
class Child(Left):
    def __init__(self, extra):
        super().__init__()
        self.log.append("Child:%s" % extra)
    def __str__(self):
        return "/".join(self.log)
print(Child("x"), str(Child(1)), "%s" % Child(2), "{}".format(Child(3)), f"{Child(4)}")
class E1(Exception): pass
class E2(E1):
    def __init__(self, *args):
        super().__init__(*args)
        self.extra = len(args)
for args in ((), ("one",), ("a", 2)):
    try:
        raise E2(*args)
    except E1 as e:
        print(type(e).__name__, e.args, str(e), e.extra, isinstance(e, Exception))
try:
    try:
        raise E1("inner")
    except E1 as inner:
        raise E2("outer") from inner
except E2 as outer:
    print(outer, "<-", outer.__cause__, outer.__suppress_context__)
def chain_walk(e):
    out = []
    while e is not None:
        out.append(type(e).__name__ + ":" + str(e))
        e = e.__cause__ or e.__context__
    return out
try:
    try:
        try:
            raise IndexError("k")
        except IndexError as a:
            raise ValueError("v") from a
    except ValueError as b:
        raise TypeError("t") from b
except TypeError as c:
    print(chain_walk(c))
class Temp(int):
    def __repr__(self):
        return "Temp(%d)" % self
    def __add__(self, o):
        return Temp(int(self) + int(o))
    __radd__ = __add__
print(repr(Temp(3) + 4), repr(4 + Temp(3)), repr(sum([Temp(1), Temp(2)])), [Temp(5)], Temp(2) * 3, sorted([Temp(3), Temp(1)]))
a, b = Temp(3), Temp(3)
print(a == b, a != b, a < Temp(4), a >= b, Temp(9) > a, repr(max([a, Temp(7), Temp(5)])), repr(min(Temp(2), Temp(1))), Temp(2) ** Temp(3), divmod(Temp(7), Temp(2)))
print(2 ** 70 < Temp(1), Temp(1) < 2 ** 70, Temp(5) in [5], 5 in [Temp(5)], {Temp(5): "x"}.get(5), a == 3, 3 == a)
class Ordered(dict):
    def __init__(self, *a, **k):
        super().__init__(*a, **k)
        self.order = list(sorted(self))
    def __setitem__(self, k, v):
        if k not in self:
            self.order.append(k)
        super().__setitem__(k, v)
    def ordered_items(self):
        return [(k, self[k]) for k in self.order]
o = Ordered(b=2, a=1)
o["z"] = 26
o["a"] = 100
print(o.ordered_items(), len(o), o.get("z"), "b" in o, sorted(o.keys()))
class Pipeline(list):
    def __call__(self, v):
        for f in self:
            v = f(v)
        return v
    def __or__(self, f):
        return Pipeline(self + [f])
p = Pipeline() | str.strip | str.lower | (lambda s: s.replace(" ", "_"))
print(p("  Hello World  "), len(p), isinstance(p, list), type(p).__name__)
