# Guards program-level scoping: global counters, independent closure accumulators, nonlocal inside a generator, class-method decorator registries, nested classes, default-bound loop functions, memoised recursion and walrus in conditions and comprehensions.
# Module-level state, globals, class bodies that reference each other, and late binding.
total = 0
def add(n):
    global total
    total += n
    return total
for i in range(5):
    add(i)
print(total)
def make_acc():
    items = []
    count = 0
    def acc(x=None):
        nonlocal count
        if x is not None:
            items.append(x)
            count += 1
        return count, list(items)
    return acc
a1, a2 = make_acc(), make_acc()
a1(1); a1(2); a2("x")
print(a1(), a2())
def gen_counter():
    n = 0
    def bump():
        nonlocal n
        n += 1
        return n
    while True:
        yield bump()
gc_ = gen_counter()
print([next(gc_) for _ in range(4)])
class Registry:
    items = {}
    @classmethod
    def register(cls, name):
        def deco(f):
            cls.items[name] = f
            return f
        return deco
@Registry.register("double")
def double(x):
    return 2 * x
@Registry.register("neg")
def neg(x):
    return -x
print(sorted(Registry.items), Registry.items["double"](21), double(4), neg(2))
class Outer:
    scale = 3
    values = [scale * i for i in range(3)] if False else None
    def method(self):
        return [self.scale * i for i in range(3)]
    class Inner:
        label = "inner"
        def who(self):
            return self.label
print(Outer().method(), Outer.Inner().who(), Outer.Inner.__name__)
x = "global"
def shadow():
    x = "local"
    def inner():
        return x
    return inner()
def read_global():
    return x
print(shadow(), read_global())
funcs = {}
for name in ("a", "b"):
    def f(n=name):
        return n * 2
    funcs[name] = f
print(funcs["a"](), funcs["b"]())
def counter_factory():
    counts = {}
    def hit(key):
        counts[key] = counts.get(key, 0) + 1
        return counts[key]
    hit.__name__
    return hit, counts
hit, counts = counter_factory()
for w in "a b a c a b".split():
    hit(w)
print(sorted(counts.items()))
def fib_memo():
    memo = {0: 0, 1: 1}
    def fib(n):
        if n not in memo:
            memo[n] = fib(n - 1) + fib(n - 2)
        return memo[n]
    return fib
fm = fib_memo()
for k in range(0, 120, 10):
    fm(k)
print(fm(100), fm(119))
lam = lambda *a, **k: (a, sorted(k.items()))
print(lam(1, 2, z=3), (lambda: "none")(), (lambda x, y=2: x * y)(4), list(map(lambda p: p[0] * p[1], zip(range(4), range(4)))))
compose = lambda *fs: (lambda x: [x := f(x) for f in fs][-1])
print(compose(lambda v: v + 1, lambda v: v * 10, str)(4))
if (n := len("walrus")) > 3:
    print("walrus", n)
vals = [y for v in range(6) if (y := v * v) % 2 == 0]
print(vals, y)
