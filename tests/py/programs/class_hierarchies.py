# Guards a shape hierarchy with super() chains, class-level registries and counters, a vector type with iteration/hash/unpacking, and a bank-account model with properties, class methods and an exception class carrying attributes.
class Shape:
    count = 0
    registry = []
    def __init__(self, name):
        self.name = name
        Shape.count += 1
        type(self).registry.append(name) if "registry" in type(self).__dict__ else Shape.registry.append(name)
    def area(self):
        raise NotImplementedError("area")
    def describe(self):
        return "%s with area %d" % (self.name, self.area())
    def __repr__(self):
        return "%s(%r)" % (type(self).__name__, self.name)
    def __lt__(self, other):
        return self.area() < other.area()

class Rect(Shape):
    registry = []
    def __init__(self, w, h, name="rect"):
        super().__init__(name)
        self.w, self.h = w, h
    def area(self):
        return self.w * self.h

class Square(Rect):
    def __init__(self, s):
        super().__init__(s, s, "square")
    def describe(self):
        return "square! " + super().describe()

class Tri(Shape):
    def __init__(self, b, h):
        Shape.__init__(self, "tri")
        self.b, self.h = b, h
    def area(self):
        return self.b * self.h // 2

shapes = [Rect(3, 4), Square(5), Tri(6, 2), Rect(1, 1, "unit")]
for s in sorted(shapes):
    print(s.describe())
print(Shape.count, Shape.registry, Rect.registry, Square.registry is Rect.registry)
print([type(s).__name__ for s in shapes], [isinstance(s, Rect) for s in shapes], issubclass(Square, Shape), issubclass(Tri, Rect))
try:
    Shape("abstract").describe()
except NotImplementedError as e:
    print("abstract:", e)
print(Square.__mro__ if False else [c.__name__ for c in Square.__bases__], Square.__name__, Rect.area(Square(2)))
print(getattr(shapes[0], "w"), getattr(shapes[0], "zz", "dflt"), hasattr(shapes[2], "b"))
setattr(shapes[0], "color", "red")
print(shapes[0].color, shapes)
delattr(shapes[0], "color")
print(hasattr(shapes[0], "color"))

class Vec:
    __slots_like__ = ("x", "y")
    def __init__(self, x=0, y=0):
        self.x = x; self.y = y
    def __add__(self, o): return Vec(self.x + o.x, self.y + o.y)
    def __sub__(self, o): return Vec(self.x - o.x, self.y - o.y)
    def __mul__(self, k):
        if isinstance(k, Vec):
            return self.x * k.x + self.y * k.y
        return Vec(self.x * k, self.y * k)
    __rmul__ = __mul__
    def __eq__(self, o): return (self.x, self.y) == (o.x, o.y)
    def __ne__(self, o): return not self == o
    def __hash__(self): return hash((self.x, self.y))
    def __iter__(self):
        yield self.x
        yield self.y
    def __len__(self): return 2
    def __getitem__(self, i): return (self.x, self.y)[i]
    def __repr__(self): return "Vec(%r, %r)" % (self.x, self.y)
    def __bool__(self): return bool(self.x or self.y)
    def __neg__(self): return Vec(-self.x, -self.y)
    def __abs__(self): return (self.x ** 2 + self.y ** 2)
    def __iadd__(self, o):
        self.x += o.x; self.y += o.y
        return self
a, b = Vec(1, 2), Vec(3, 4)
print(a + b, a - b, a * 3, 3 * a, a * b, -a, abs(b), a == Vec(1, 2), a != b, list(a), tuple(b), a[1], len(a))
x, y = b
print(x, y, sorted(dict(zip("xy", a)).items()), {a, Vec(1, 2), b} == {a, b}, bool(Vec()), sum([a, b, Vec(5, 5)], Vec()))
c = a
c += b
print(c is a, a, max(1, 2, key=lambda v: -v), sorted([b, a], key=abs))
print(*a, sep="-")
print(*[Vec(i, i) for i in range(3)])

class Account:
    interest = 2
    _next_id = 1
    def __init__(self, owner, balance=0):
        self.owner = owner
        self._balance = balance
        self.id = Account._next_id
        Account._next_id += 1
        self.history = []
    @property
    def balance(self):
        return self._balance
    def deposit(self, amt):
        if amt <= 0:
            raise ValueError("deposit must be positive")
        self._balance += amt
        self.history.append(("dep", amt))
        return self
    def withdraw(self, amt):
        if amt > self._balance:
            raise InsufficientFunds(self, amt)
        self._balance -= amt
        self.history.append(("wd", amt))
        return self
    @classmethod
    def open_many(cls, *owners):
        return [cls(o) for o in owners]
    @staticmethod
    def fmt(v):
        return "%d.%02d" % (v // 100, v % 100)
class Savings(Account):
    interest = 5
    def add_interest(self):
        return self.deposit(self._balance * self.interest // 100)
class InsufficientFunds(Exception):
    def __init__(self, acct, amt):
        super().__init__("insufficient funds in %d: need %d, have %d" % (acct.id, amt, acct.balance))
        self.acct = acct
        self.shortfall = amt - acct.balance
accts = Account.open_many("ann", "bob") + Savings.open_many("cid")
accts[0].deposit(500).deposit(250).withdraw(100)
accts[2].deposit(10000).add_interest()
for acc in accts:
    print(acc.id, acc.owner, type(acc).__name__, Account.fmt(acc.balance), acc.history, acc.interest)
for amt in (100, -5):
    try:
        accts[1].withdraw(amt) if amt > 0 else accts[1].deposit(amt)
    except InsufficientFunds as e:
        print(e, e.shortfall, e.acct.owner, e.args)
    except ValueError as e:
        print("ValueError", e)
try:
    accts[0].balance = 5
except AttributeError:
    print("balance is read-only")
print(sorted(accts, key=lambda a: a.balance)[-1].owner, sum(a.balance for a in accts))
