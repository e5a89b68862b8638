# Guards closures with nonlocal counters and memo caches, late versus default-bound lambdas, namedtuple records grouped and sorted, and a deque used as a bounded ring and as a BFS queue.
from collections import deque, namedtuple

def make_counter(start=0, step=1):
    n = start
    def inc():
        nonlocal n
        n += step
        return n
    def reset():
        nonlocal n
        n = start
    def get():
        return n
    return inc, reset, get
inc, reset, get = make_counter(10, 5)
print(inc(), inc(), get()); reset(); print(get(), inc())
i2, _, g2 = make_counter()
i2(); print(g2(), get())

def memo(f):
    cache = {}
    calls = [0]
    def wrapper(n):
        calls[0] += 1
        if n not in cache:
            cache[n] = f(n)
        return cache[n]
    wrapper.__name__ if False else None
    def stats():
        return len(cache), calls[0]
    return wrapper, stats
def slow_fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)
fib, stats = memo(slow_fib)
print(fib(8), stats())
adders = [lambda x, k=k: x + k for k in range(4)]
late = [lambda x: x + k for k in range(4)]
print([a(10) for a in adders], [l(10) for l in late])

def outer():
    x = 1
    def mid():
        nonlocal x
        x += 1
        def inner():
            nonlocal x
            x *= 10
            return x
        return inner
    return mid, lambda: x
mid, peek = outer()
inner = mid()
print(inner(), inner(), peek())

Point = namedtuple("Point", "x y")
Emp = namedtuple("Emp", ["name", "dept", "salary"])
p = Point(3, 4)
q = Point(x=1, y=2)
print(p, q, p.x + q.y, p[0], p == (3, 4), len(p), tuple(p), list(q), p + q)
x, y = p
print(x, y, isinstance(p, tuple), hash(p) == hash((3, 4)), Point(1, 2) in {q})
staff = [Emp("ann", "eng", 120), Emp("bob", "ops", 90), Emp("cid", "eng", 100), Emp("dan", "ops", 95)]
by_dept = {}
for e in staff:
    by_dept.setdefault(e.dept, []).append(e)
for d in sorted(by_dept):
    es = by_dept[d]
    print(d, [e.name for e in sorted(es, key=lambda e: e.salary)], sum(e.salary for e in es))
print(max(staff, key=lambda e: e.salary).name, sorted(staff, key=lambda e: -e.salary)[0])
try:
    p.x = 5
except AttributeError:
    print("immutable")

d = deque((), 5)
for i in range(8):
    d.append(i)
print(list(d), len(d), d.popleft(), d.pop(), list(d), bool(d))
d.appendleft(100)
print(list(d), d[0], d[-1])
q = deque([], 10)
q.append("a"); q.append("b")
while q:
    print("got", q.popleft())
try:
    q.popleft()
except IndexError:
    print("empty")
# BFS on a grid
grid = ["..#....", ".##.##.", "...#...", "#.....#"]
H, W = len(grid), len(grid[0])
dist = {(0, 0): 0}
todo = deque([(0, 0)], 100)
while todo:
    r, c = todo.popleft()
    for dr, dc in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        nr, nc = r + dr, c + dc
        if 0 <= nr < H and 0 <= nc < W and grid[nr][nc] == "." and (nr, nc) not in dist:
            dist[(nr, nc)] = dist[(r, c)] + 1
            todo.append((nr, nc))
print(dist.get((0, 6)), dist.get((3, 5)), len(dist), max(dist.values()))
