# Guards the attribute lookup cache: every lookup below is first made (and
# remembered), then the classes change, then the same lookup must see the
# change. Each check runs in a loop so that the remembered answer is the one
# being read.

def twice(f):
    return [f() for _ in range(2)]


def attempt(f):
    try:
        return f()
    except AttributeError as e:
        return 'AttributeError'


# A class attribute and a method replaced, deleted and put back.
class A:
    v = 1

    def m(self):
        return 'A.m'


a = A()
print(twice(lambda: (a.v, a.m())))
A.v = 2
A.m = lambda self: 'new A.m'
print(twice(lambda: (a.v, a.m())))
del A.m
print(twice(lambda: attempt(lambda: a.m())))
A.m = lambda self: 'A.m again'
print(twice(lambda: a.m()))

# A method added to a base after its subclass's lookup missed, then one in
# between that shadows it, then the shadow deleted.
class Base:
    pass


class Mid(Base):
    pass


class Leaf(Mid):
    pass


leaf = Leaf()
print(twice(lambda: attempt(lambda: leaf.f())))
Base.f = lambda self: 'Base.f'
print(twice(lambda: leaf.f()))
Mid.f = lambda self: 'Mid.f'
print(twice(lambda: leaf.f()))
Leaf.f = lambda self: 'Leaf.f'
print(twice(lambda: leaf.f()))
del Mid.f
del Leaf.f
print(twice(lambda: leaf.f()))

# A subclass made after its base's lookups were remembered.
class Shape:
    def name(self):
        return 'shape'


s = Shape()
print(twice(lambda: s.name()))


class Square(Shape):
    def name(self):
        return 'square'


print(twice(lambda: (s.name(), Square().name())))

# Multiple bases: the lookup order, then a change in the second base.
class L:
    pass


class R:
    def who(self):
        return 'R'


class LR(L, R):
    pass


lr = LR()
print(twice(lambda: lr.who()))
L.who = lambda self: 'L'
print(twice(lambda: lr.who()))

# An instance member hides the class's; deleting it uncovers the class's.
class Point:
    x = 'class x'

    def norm(self):
        return 'method'


p = Point()
print(twice(lambda: (p.x, p.norm())))
p.x = 'own x'
p.norm = lambda: 'own norm'
print(twice(lambda: (p.x, p.norm())))
del p.x
del p.norm
print(twice(lambda: (p.x, p.norm())))

# Instances of one class with members tables of different sizes, and names
# that share a probe start.
class Bag:
    pass


bags = []
for n in range(12):
    b = Bag()
    for i in range(n):
        setattr(b, 'k%d' % i, i * n)
    bags.append(b)
print([[getattr(b, 'k%d' % i) for i in range(n)] == [i * n for i in range(n)] for n, b in enumerate(bags)])
print([attempt(lambda: b.k5) for b in bags])
for b in bags:
    if hasattr(b, 'k3'):
        del b.k3
        b.k3 = 'again'
print([attempt(lambda: b.k3) for b in bags])

# Class and static methods, a property and a descriptor put in after plain
# values were remembered (the class then takes the descriptor path).
class Kinds:
    def c(self):
        return 'plain'

    s = 5
    p = 6


k = Kinds()
print(twice(lambda: (k.c(), k.s, k.p)))
Kinds.c = classmethod(lambda cls: cls.__name__)
Kinds.s = staticmethod(lambda: 'static')
Kinds.p = property(lambda self: 'property')
print(twice(lambda: (k.c(), k.s(), k.p)))


class Desc:
    def __get__(self, obj, cls):
        return 'got'


Kinds.d = 7
print(twice(lambda: k.d))
Kinds.d = Desc()
print(twice(lambda: k.d))

# __getattr__ added after a miss was remembered.
class Late:
    pass


late = Late()
print(twice(lambda: attempt(lambda: late.anything)))
Late.__getattr__ = lambda self, name: 'fallback ' + name
print(twice(lambda: late.anything))

# Class attributes read through the class, and super().
class P:
    def f(self):
        return 'P.f'


class Q(P):
    def f(self):
        return 'Q.f+' + super().f()


q = Q()
print(twice(lambda: (Q.f(q), q.f())))
P.f = lambda self: 'new P.f'
print(twice(lambda: (Q.f(q), q.f())))

# Built-in types, whose dictionaries are constant tables: their methods, a
# subclass that overrides one, and names they lack.
class MyList(list):
    def append(self, x):
        super().append(x * 10)


plain, mine = [], MyList()
for i in range(3):
    plain.append(i)
    mine.append(i)
print(plain, mine, twice(lambda: attempt(lambda: plain.nothing)))
print(twice(lambda: ('a-b'.split('-'), b'x'.upper(), {1: 2}.get(1))))

# Many classes, more than the cache holds, each asked again.
classes = [type('C%d' % i, (), {'v': i, 'm': (lambda i: lambda self: i)(i)}) for i in range(300)]
objs = [c() for c in classes]
print(sum(o.v + o.m() for o in objs), sum(o.v + o.m() for o in objs))

# Classes that die, their blocks coming back as other classes with other
# bases: nothing remembered of the dead ones may answer for the new ones.
import gc

bases = [type('B0', (), {'v': 0, 'w': lambda self: 'w0'}), type('B1', (), {'v': 1, 'w': lambda self: 'w1'})]
seen = []
for i in range(40):
    D = type('D', (bases[i % 2],), {})
    seen.append(twice(lambda: (D().v, D().w())) == [(i % 2, 'w%d' % (i % 2))] * 2)
    del D
    gc.collect()
print(seen.count(True), len(seen))
