# Guards argument binding: defaults (evaluated once), keywords, keyword-only
# parameters, *args and **kw in definitions and calls (the keyword pairs sit
# after every positional value, also those that go to *args).
def f(a, b=2, *args, c=3, **kw):
    return a, b, args, c, kw

print(f(1))
print(f(1, 5))
print(f(1, 2, 3, 4))
print(f(1, c=10))
print(f(1, d=4))
print(f(*[1, 2, 3], **{'c': 7, }))
print(f(*(1, 2, 3), **{'x': 8}))
print(f(1, *(2, 3), c=4, **{'y': 5}))
print(f(b=1, a=2))

def g(*a, **k):
    return a, k
print(g(), g(1), g(1, z=2), g(*[1, 2], **{'q': 3}), g(**{'q': 3}))
print(g(*(x for x in (1, 2))), g(*iter((3, 4))))

def kwonly(*, x, y=5):
    return x * y
print(kwonly(x=2), kwonly(y=3, x=3))

def defaults_once(v, acc=[0]):
    acc[0] = acc[0] + v
    return acc[0]
defaults_once(1)
print(defaults_once(2))

lam = lambda x, y=10: x - y
print(lam(3), lam(3, 1), lam(y=1, x=0))

def outer(n):
    def inner(m=n * 2):
        return m + 1
    return inner
print(outer(5)(), outer(5)(0))

def recurse(n):
    return 1 if n <= 1 else n * recurse(n - 1)
print(recurse(10))
print((lambda: 42)())
print(f.__name__, lam.__name__, outer(1).__name__)

def many(a, b, c, d, e, f, g, h):
    return a + b + c + d + e + f + g + h
print(many(1, 2, 3, 4, 5, 6, 7, 8), many(*(1, 2, 3, 4), *[5, 6], 7, h=8))
