# Guards against wrong scopes and calls: closures and cells, nonlocal/global,
# lambdas, default values evaluated once in order, decorator order, star calls.
def counter():
    n = 0
    def inc(by=1):
        nonlocal n
        n += by
        return n
    return inc
c = counter()
c()
print(c(5), c())
def outer(a):
    def mid():
        def inner():
            return a
        return inner
    return mid()()
print(outer(7))
def cells(a, b):
    def get():
        return a + b
    a = 10
    return get()
print(cells(1, 2))
g = 1
def set_global():
    global g
    g = 2
def read_global():
    return g
set_global()
print(g, read_global())
def shadow():
    g = 5
    return g
print(shadow(), g)
def unbound():
    try:
        print(v)
    except:
        print("unbound local")
    v = 1
unbound()
log = []
def val(x):
    log.append(x)
    return x
def defaults(a=val(1), b=val(2), *, c=val(3)):
    return a, b, c
print(log, defaults(), defaults(0, c=9))
def mutable_default(x, acc=[]):
    acc.append(x)
    return acc
mutable_default(1)
print(mutable_default(2))
sq = lambda x, y=2: x ** y
print(sq(3), sq(2, 3), (lambda: 42)(), (lambda *a, **k: (a, sorted(k)))(1, 2, z=3))
adders = [lambda x, i=i: x + i for i in [1, 2, 3]]
print([f(10) for f in adders])
late = [lambda: i for i in [1, 2, 3]]
print([f() for f in late])
order = []
def deco(name):
    order.append(("make", name))
    def wrap(f):
        order.append(("apply", name))
        def w(*a):
            return (name, f(*a))
        return w
    return wrap
@deco("a")
@deco("b")
def fn(x):
    return x
print(order, fn("x"))
def args(a, b=2, *rest, c, d=4, **kw):
    return a, b, rest, c, d, sorted(kw.items())
print(args(1, c=3))
print(args(1, 2, 3, 4, c=5, e=6, d=7))
print(args(*[1, 2], *(3,), c=0, **{"f": 1}))
print(args(1, **{"c": 2, "g": 3}))
def gen(n):
    for i in range(n):
        yield i * i
    yield from [100, 200]
print([v for v in gen(3)])
def nested_nonlocal():
    x = 0
    def a():
        def b():
            nonlocal x
            x += 1
        b()
        b()
    a()
    return x
print(nested_nonlocal())
