# Guards generator pipelines over log text: chained generators, yield from with a return value, send(), close(), infinite generators cut by take(), and the iterator builtins fed from them.
LOG = """2024-01-01 10:00 INFO start server port=80
2024-01-01 10:01 WARN disk 91%
2024-01-01 10:02 ERROR failed to open /etc/x
2024-01-01 10:03 INFO request /index 200
2024-01-01 10:04 ERROR timeout after 30s
2024-01-01 10:05 INFO request /about 404

2024-01-01 10:06 INFO stop"""

def lines(text):
    for line in text.split("\n"):
        yield line

def nonblank(it):
    for line in it:
        if line.strip():
            yield line

def parse(it):
    for line in it:
        date, time, level, *rest = line.split()
        yield {"time": time, "level": level, "msg": " ".join(rest)}

def only(level, it):
    return (r for r in it if r["level"] == level)

def take(n, it):
    for i, x in enumerate(it):
        if i >= n:
            return
        yield x

recs = parse(nonblank(lines(LOG)))
for r in only("ERROR", recs):
    print(r["time"], r["msg"])

print([r["time"] for r in take(2, parse(nonblank(lines(LOG))))])
levels = {}
for r in parse(nonblank(lines(LOG))):
    levels[r["level"]] = levels.get(r["level"], 0) + 1
print(sorted(levels.items()))

def fib():
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b
print(list(take(15, fib())))
print(sum(x for x in take(100, fib()) if x % 2 == 0))

def chain(*its):
    for it in its:
        yield from it
print(list(chain([1, 2], (3,), "ab", range(2), {9: 0})))

def delegate():
    r = yield from sub()
    yield "sub returned %s" % r
def sub():
    yield 1
    yield 2
    return "done"
print(list(delegate()))

def averager():
    total = 0; n = 0; avg = None
    while True:
        x = yield avg
        if x is None:
            return avg
        total += x; n += 1
        avg = total // n
a = averager()
next(a)
print(a.send(10), a.send(20), a.send(60))
try:
    a.send(None)
except StopIteration as e:
    print("result", e.value)

def windows(seq, k):
    it = iter(seq)
    win = []
    for x in it:
        win.append(x)
        if len(win) == k:
            yield tuple(win)
            win.pop(0)
print(list(windows(range(6), 3)))

def flatten(x):
    if isinstance(x, list):
        for y in x:
            yield from flatten(y)
    else:
        yield x
print(list(flatten([1, [2, [3, [4, []]], 5], [[6]]])))

g = (i * i for i in range(5))
print(next(g), next(g), list(g), list(g))
def primes():
    found = []
    n = 2
    while True:
        if all(n % p for p in found):
            found.append(n)
            yield n
        n += 1
print(list(take(20, primes())))
gen = fib()
print([next(gen) for _ in range(5)], next(gen))
gen.close()
print(list(gen))
print(list(zip(fib(), "abcd")), dict(zip("xyz", fib())) == {"x": 0, "y": 1, "z": 1})
it = iter([1, 2, 3])
print(list(zip(it, it)), list(it))
print(list(map(lambda a, b: a * b, [1, 2, 3], [4, 5])), list(filter(None, [0, 1, "", "a", None, [], [0]])))
print(list(reversed(range(1, 10, 3))), list(reversed("abc")), list(reversed([1, 2])), list(reversed((1, 2, 3))))
print(list(enumerate("abc", start=-1)), list(filter(lambda c: c.isupper(), "aBcDe")))
print(any(x > 3 for x in range(5)), all(x < 3 for x in range(5)), all([]), any([]))
print(min(range(5), key=lambda v: (v - 2) ** 2), max("hello"), min([3, 1, 2]), max([], default="e"))
