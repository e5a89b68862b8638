# Guards the special methods behind the operator slots: arithmetic with
# reflected and in-place forms, NotImplemented falling back to the reflected
# method, comparisons, hashing rules, len/bool/contains, subscription,
# iteration through __iter__ and through __getitem__, __call__ and with.

class V:
    def __init__(self, x, y):
        self.x, self.y = x, y
    def __add__(self, o):
        if type(o) is V:
            return V(self.x + o.x, self.y + o.y)
        return NotImplemented
    def __radd__(self, o):
        return V(self.x + o, self.y + o)
    def __sub__(self, o):
        return V(self.x - o.x, self.y - o.y)
    def __mul__(self, k):
        return V(self.x * k, self.y * k)
    def __rmul__(self, k):
        return V(self.x * k * 100, self.y * k * 100)
    def __iadd__(self, o):
        self.x += o
        return self
    def __neg__(self):
        return V(-self.x, -self.y)
    def __abs__(self):
        return self.x * self.x + self.y * self.y
    def __eq__(self, o):
        return type(o) is V and self.x == o.x and self.y == o.y
    def __lt__(self, o):
        return abs(self) < abs(o)

def show(*vs):
    return [(v.x, v.y) for v in vs]

a, b = V(1, 2), V(3, 4)
print(show(a + b, b - a, a * 3, 3 * a, 5 + a, -a), abs(b))
c = a
c += 10
print(c is a, show(a))
print(a == V(11, 2), a != V(11, 2), a == 3, a < b, b < a)
try:
    a + 'x'
except TypeError:
    print('add str: TypeError')

# __eq__ without __hash__ makes instances unhashable; plain classes hash by identity.
class Plain:
    pass
p = Plain()
print(hash(p) == hash(p), {p: 1}[p])
try:
    hash(a)
except TypeError:
    print('unhashable')
class H:
    def __init__(self, k):
        self.k = k
    def __hash__(self):
        return self.k
    def __eq__(self, o):
        return self.k == o.k
print(hash(H(42)), {H(1): 'one'}[H(1)])

class Box:
    def __init__(self, items):
        self.items = list(items)
    def __len__(self):
        return len(self.items)
    def __contains__(self, v):
        return v * 2 in self.items
    def __getitem__(self, i):
        return self.items[i]
    def __setitem__(self, i, v):
        self.items[i] = v
    def __delitem__(self, i):
        del self.items[i]
    def __call__(self, a, b=0, *, k=1):
        return (a, b, k)

bx = Box([2, 4, 6])
print(len(bx), 2 in bx, 5 in bx, 3 not in bx, not bx, not Box([]))
bx[0] = 8
del bx[1]
print(bx.items, bx[-1], list(bx), [v for v in bx])
print(bx(1, 2, k=3), bx(5), bx(b=3, a=4))
try:
    p()
except TypeError:
    print('not callable')

class Truth:
    def __init__(self, v):
        self.v = v
    def __bool__(self):
        return self.v
print([1 for t in (Truth(True), Truth(False)) if t], not Truth(False))

class Countdown:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n == 0:
            raise StopIteration
        self.n -= 1
        return self.n
print(list(Countdown(4)), [v * v for v in Countdown(3)])

# __getitem__ iteration ends at IndexError.
class Squares:
    def __getitem__(self, i):
        if i >= 4:
            raise IndexError
        return i * i
print(list(Squares()), 9 in Squares())

class Ctx:
    def __init__(self, log):
        self.log = log
    def __enter__(self):
        self.log.append('enter')
        return self
    def __exit__(self, t, v, tb):
        self.log.append(('exit', t.__name__ if t else 'clean'))
        return True
log = []
with Ctx(log) as cx:
    log.append(cx is not None)
with Ctx(log):
    raise ValueError('swallowed')
print(log)
