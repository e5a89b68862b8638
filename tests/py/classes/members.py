# Guards the attribute rules of classes: instance members before class
# members, properties with all three functions, static and class methods,
# class attributes seen and changed through the class, and __dict__ copies.

class Counter:
    total = 0
    kind = 'counter'

    def __init__(self, start):
        self._n = start
        Counter.total = Counter.total + 1

    def bump(self, by=1):
        self._n += by
        return self

    @property
    def n(self):
        return self._n

    @n.setter
    def n(self, value):
        self._n = value * 10

    @n.deleter
    def n(self):
        self._n = -1

    @staticmethod
    def twice(x):
        return 2 * x

    @classmethod
    def make(cls, v):
        return cls(v)


c = Counter(3)
print(c.bump().bump(5).n)
c.n = 4
print(c.n, c._n)
del c.n
print(c.n)
print(Counter.twice(4), c.twice(5), Counter.make(7).n, c.make(8).n, Counter.total)

# Instance members hide class members; deleting the member shows the class one.
c.kind = 'mine'
print(c.kind, Counter.kind)
del c.kind
print(c.kind)
try:
    del c.kind
except AttributeError:
    print('no member to delete')

# Class attributes can be added, changed and deleted after the class exists.
Counter.extra = lambda self: self.n + 100
print(c.extra())
Counter.kind = 'changed'
print(c.kind)
del Counter.kind
try:
    c.kind
except AttributeError:
    print('deleted from the class')

print(sorted(c.__dict__.keys()))

# A bound method remembers its instance.
m = c.bump
m(1000)
print(c.n)

# Property without setter: storing fails; reading a write-only property fails.
class RO:
    @property
    def x(self):
        return 1
    def _set(self, v):
        pass
    w = property(None, _set)

r = RO()
print(r.x)
for action in ('store', 'load'):
    try:
        if action == 'store':
            r.x = 2
        else:
            r.w
    except AttributeError:
        print(action, 'AttributeError')

# Methods as plain functions through the class.
print(Counter.bump(Counter(1), 2).n)
