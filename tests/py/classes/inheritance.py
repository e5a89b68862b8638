# Guards lookup through bases and the native-base delegation: single and
# multiple inheritance, super() in both forms, classes deriving from list,
# dict and exceptions, __new__, descriptors with __set_name__, and the
# attribute hooks __getattr__, __setattr__ and __delattr__.

class Base:
    def __init__(self, v):
        self.v = v
    def who(self):
        return 'base'
    def twice(self):
        return (self.who(), self.who())

class Mid(Base):
    def __init__(self, v):
        super().__init__(v + 1)
    def who(self):
        return ('mid', super().who())

class Leaf(Mid):
    def who(self):
        return ('leaf', super(Leaf, self).who())

x = Leaf(1)
print(x.v, x.who(), x.twice(), Leaf.__bases__ == (Mid,), type(x).__name__)

class M1:
    def m(self):
        return 'M1'
class M2:
    def m(self):
        return 'M2'
    def only2(self):
        return 'only2'
class Both(M1, M2):
    pass
print(Both().m(), Both().only2(), Both.__bases__ == (M1, M2))

# Subclasses of built-in containers keep their native behaviour.
class Stack(list):
    def push(self, v):
        self.append(v)
        return self
    def top(self):
        return self[-1]

s = Stack([1, 2])
s.push(3).push(4)
s += [5]
print(s, len(s), s.top(), s[1:3], 4 in s, list(reversed(s)), type(s) is Stack)
s.tag = 'mine'
print(s.tag, [v * 2 for v in s], sorted(Stack([3, 1, 2])))

class Registry(dict):
    def __init__(self, **kw):
        super().__init__(**kw)
        self.hits = 0
    def lookup(self, k):
        self.hits += 1
        return self.get(k, 'none')

r = Registry(a=1)
r['b'] = 2
del r['a']
print(sorted(r.items()), r.lookup('b'), r.lookup('q'), r.hits, len(r), 'b' in r)

# Exceptions as classes: raised, caught by base, carrying extra state.
class AppError(Exception):
    pass
class CodeError(AppError):
    def __init__(self, msg, code):
        super().__init__(msg)
        self.code = code

for exc in (AppError('plain'), CodeError('coded', 7)):
    try:
        raise exc
    except AppError as e:
        print(type(e).__name__, e.args, e.code if type(e) is CodeError else None)
try:
    raise CodeError('x', 1)
except Exception as e:
    print('caught as Exception', e.code)

# __new__ that returns something else skips __init__.
class Odd:
    def __new__(cls, v):
        if v < 0:
            return 'negative'
        return super().__new__(cls)
    def __init__(self, v):
        self.v = v
print(Odd(-1), Odd(3).v)

# Descriptors: __get__/__set__ and __set_name__ receiving owner and name.
class Field:
    def __init__(self):
        self.values = {}
    def __set_name__(self, owner, name):
        self.name = name
        self.owner = owner.__name__
    def __get__(self, obj, objtype=None):
        if obj is None:
            return self
        return self.values.get(obj, 0)
    def __set__(self, obj, value):
        self.values[obj] = value * 2

class Rec:
    width = Field()
    height = Field()

rec = Rec()
rec.width = 5
print(rec.width, rec.height, Rec.__dict__['width'].name, Rec.__dict__['width'].owner)

class Lazy:
    def __init__(self):
        self.log = []
    def __getattr__(self, name):
        return ('got', name)
    def __setattr__(self, name, value):
        if name != 'log':
            self.log.append(name)
        object.__setattr__(self, name, value)
    def __delattr__(self, name):
        self.log.append(('del', name))
        object.__delattr__(self, name)

z = Lazy()
z.a = 1
print(z.a, z.missing, z.log)
del z.a
print(z.a, z.log)
