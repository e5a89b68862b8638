# Guards subclasses of int, list, str and dict: plain operators on them give the base type (x + 0 must not hand back the subclass), in-place ones on a mutable base keep the instance.
class Celsius(int):
    def __str__(self):
        return "%d C" % int(self)
    def warmer(self, d):
        return Celsius(self + d)
c = Celsius(21)
print(c, c + 1, c * 2, c.warmer(4), isinstance(c, int), c == 21, hash(c) == hash(21))
print(int(c), repr(int(c)), type(c + 1).__name__, c > 3, -c, abs(Celsius(-3)), c // 2, c % 5, c ** 2)
print([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22][c], "%d" % c, range(c)[-1])
print(Celsius("42") + 0, Celsius(2**70) // 2**60)

class Flags(int):
    pass
f = Flags(5)
f.name = "five"
print(f + 0, f.name, f | 2)

class Stack(list):
    def push(self, x):
        self.append(x)
    def peek(self):
        return self[-1]
    @property
    def top(self):
        return self[-1] if self else None
s = Stack()
s.push(1); s.push(2); s.push(3)
print(s, len(s), s.peek(), s.top, s.pop(), s, isinstance(s, list), s + [9], sorted(s, key=lambda v: -v))
print(list(reversed(s)), s[0], s[-1:], 2 in s, [x * 2 for x in s], Stack([5, 4]) == [5, 4])
s.extend([7, 8]); s.sort(); s.insert(0, 0)
print(s, s.index(7), s.count(1))

class Sorted(list):
    def __init__(self, items=()):
        super().__init__(sorted(items))
    def add(self, x):
        self.append(x)
        self.sort()
so = Sorted([3, 1, 2])
so.add(0)
print(so)

class DefaultDict(dict):
    def __init__(self, factory, *a):
        super().__init__(*a)
        self.factory = factory
    def get_or_make(self, k):
        if k not in self:
            self[k] = self.factory()
        return self[k]
d = DefaultDict(list)
for w in "apple avocado banana blueberry cherry".split():
    d.get_or_make(w[0]).append(w)
print(sorted(d.items()), len(d), isinstance(d, dict), d["a"], sorted(d.keys()))
class Attr(dict):
    def __getattr__(self, k):
        try:
            return self[k]
        except KeyError:
            raise AttributeError(k)
    def __setattr__(self, k, v):
        self[k] = v
a = Attr(x=1)
a.y = 2
print(a.x, a.y, sorted(a.items()), hasattr(a, "z"))

class LoudDict(dict):
    def __setitem__(self, k, v):
        print("set", k)
        super().__setitem__(k, v * 10)
    def __getitem__(self, k):
        return super().__getitem__(k) + 1
ld = LoudDict()
ld["a"] = 1
print(ld["a"], ld.get("a"))
class L(list): pass
l = L([1])
m = l
l += [2]
print(type(l).__name__, l is m, type(l + []).__name__, type(l * 1).__name__)
class S(str): pass
s = S("ab")
s += ""
print(type(s).__name__, type(S("x") + "").__name__)
class C(int): pass
c = C(3)
c += 0
print(type(c).__name__)
c = C(2**80)
c += 0
print(type(c).__name__)
