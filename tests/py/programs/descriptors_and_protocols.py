# Guards data and non-data descriptors, __getitem__-only iteration through the builtins, __call__ objects and tuple-indexed __getitem__/__setitem__ with @.
class Typed:
    def __init__(self, name, kind):
        self.name = name
        self.kind = kind
    def __get__(self, obj, owner):
        if obj is None:
            return self
        return obj.__dict__.get(self.name, 0) if False else getattr(obj, "_" + self.name, None)
    def __set__(self, obj, value):
        if not isinstance(value, self.kind):
            raise TypeError("%s must be %s" % (self.name, self.kind.__name__))
        setattr(obj, "_" + self.name, value)
    def __delete__(self, obj):
        print("del", self.name)

class Point:
    x = Typed("x", int)
    y = Typed("y", int)
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def __repr__(self):
        return "Point(%d, %d)" % (self.x, self.y)

p = Point(1, 2)
print(p, p.x, p.y, type(Point.x).__name__)
try:
    p.x = "a"
except TypeError as e:
    print("TypeError:", e)
p.y = 10
print(p)
del p.x

class Lazy:
    def __init__(self, f):
        self.f = f
    def __get__(self, obj, owner):
        v = self.f(obj)
        setattr(obj, self.f.__name__, v)
        return v

class Circle:
    def __init__(self, r):
        self.r = r
    @Lazy
    def area(self):
        print("computing")
        return self.r * self.r * 3

c = Circle(2)
print(c.area, c.area)

# __getitem__ iteration
class Squares:
    def __init__(self, n):
        self.n = n
    def __getitem__(self, i):
        if i >= self.n:
            raise IndexError(i)
        return i * i
    def __len__(self):
        return self.n
sq = Squares(5)
print(list(sq), 9 in sq, 10 in sq, sum(sq), len(sq), [x for x in sq if x % 2])
it = iter(sq)
print(next(it), next(it))
print(list(zip(sq, "abc")), list(enumerate(sq, 1)))
print(sorted(sq, key=lambda v: -v))

class Counter:
    def __init__(self):
        self.n = 0
    def __call__(self, *args, **kw):
        self.n += 1
        return (self.n, args, sorted(kw.items()))
cnt = Counter()
print(cnt(), cnt(1, 2), cnt(a=1, b=2), callable(cnt), callable(3))
print(list(map(cnt, [10, 20])))

class Matrix:
    def __init__(self, rows):
        self.rows = rows
    def __getitem__(self, ij):
        i, j = ij
        return self.rows[i][j]
    def __setitem__(self, ij, v):
        i, j = ij
        self.rows[i][j] = v
    def __delitem__(self, i):
        del self.rows[i]
    def __matmul__(self, o):
        n = len(self.rows); m = len(o.rows[0]); k = len(o.rows)
        return Matrix([[sum(self[i, t] * o[t, j] for t in range(k)) for j in range(m)] for i in range(n)])
    def __eq__(self, o):
        return self.rows == o.rows
    def __iter__(self):
        return iter(self.rows)
    def __contains__(self, v):
        return any(v in r for r in self.rows)
    def __len__(self):
        return len(self.rows)
m = Matrix([[1, 2], [3, 4]])
m[0, 1] = 5
print(m[0, 1], (m @ m).rows, list(m), 4 in m, 9 in m, len(m), m == Matrix([[1, 5], [3, 4]]))
del m[0]
print(m.rows, bool(m))
m2 = Matrix([])
print(bool(m2))
