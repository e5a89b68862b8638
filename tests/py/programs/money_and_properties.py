# Guards a property/classmethod/staticmethod class and a value class whose full operator set, reflected forms included, drives sum, sorted, max, dict keys and formatting.
class Temperature:
    def __init__(self, c):
        self._c = c
    @property
    def celsius(self):
        return self._c
    @celsius.setter
    def celsius(self, v):
        if v < -273:
            raise ValueError("too cold")
        self._c = v
    @celsius.deleter
    def celsius(self):
        print("deleting")
        self._c = None
    @property
    def fahrenheit(self):
        return self._c * 9 // 5 + 32
    @classmethod
    def from_f(cls, f):
        return cls((f - 32) * 5 // 9)
    @staticmethod
    def unit():
        return "C"

t = Temperature(100)
print(t.celsius, t.fahrenheit, Temperature.unit(), t.unit())
t.celsius = 20
print(t.celsius)
try:
    t.celsius = -300
except ValueError as e:
    print("err", e)
try:
    t.fahrenheit = 3
except AttributeError:
    print("readonly")
del t.celsius
print(t._c)
t2 = Temperature.from_f(212)
print(type(t2).__name__, t2.celsius)

class Sub(Temperature):
    pass
s = Sub.from_f(32)
print(type(s).__name__, s.celsius, isinstance(s, Temperature))

class Money:
    def __init__(self, cents):
        self.cents = cents
    def __add__(self, o):
        if isinstance(o, Money):
            return Money(self.cents + o.cents)
        if isinstance(o, int):
            return Money(self.cents + o)
        return NotImplemented
    __radd__ = __add__
    def __mul__(self, k):
        return Money(self.cents * k)
    def __rmul__(self, k):
        return self * k
    def __truediv__(self, k):
        return Money(self.cents // k)
    def __rsub__(self, o):
        return Money(o - self.cents)
    def __sub__(self, o):
        return Money(self.cents - o.cents)
    def __repr__(self):
        return "Money(%d.%02d)" % divmod(self.cents, 100)
    def __str__(self):
        return "$%d.%02d" % divmod(self.cents, 100)
    def __eq__(self, o):
        return isinstance(o, Money) and o.cents == self.cents
    def __hash__(self):
        return hash(self.cents)
    def __lt__(self, o):
        return self.cents < o.cents
    def __gt__(self, o):
        return self.cents > o.cents
    def __bool__(self):
        return self.cents != 0
    def __neg__(self):
        return Money(-self.cents)
    def __pos__(self):
        return self
    def __mod__(self, k):
        return Money(self.cents % k)
    def __floordiv__(self, k):
        return Money(self.cents // k)
    def __pow__(self, k):
        return Money(self.cents ** k)
    def __rpow__(self, k):
        return k ** self.cents
    def __lshift__(self, k):
        return Money(self.cents << k)
    def __and__(self, k): return Money(self.cents & k)
    def __or__(self, k): return Money(self.cents | k)
    def __xor__(self, k): return Money(self.cents ^ k)
    def __rand__(self, k): return Money(self.cents & k + 1)
    def __invert__(self): return Money(~self.cents)

a = Money(150)
print(a + Money(25), 10 + a, a + 10, 3 * a, a * 3, a / 2, 1000 - a, a - Money(50))
print(sum([Money(1), Money(2), Money(3)]))
print(sorted([Money(300), Money(100), Money(200)]))
print(max([Money(300), Money(100), Money(200)]), min(Money(5), Money(2)))
print(bool(Money(0)), bool(a), -a, +a, a % 7, a // 7, Money(3) ** 2, 2 ** Money(5))
print(a << 2, a & 0xf, a | 1, a ^ 3, 6 & a, ~a)
print({Money(1): "one"}[Money(1)], Money(1) in {Money(1), Money(2)}, repr(a), [a])
print("%s and %r" % (a, a), "{} {!r}".format(a, a), f"{a} {a!r}")
try:
    a + "x"
except TypeError as e:
    print("TypeError")
try:
    "x" + a
except TypeError as e:
    print("TypeError")
