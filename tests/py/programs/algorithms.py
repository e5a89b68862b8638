# Guards recursive algorithms (permutations, n-queens, hanoi, sorts, mutual recursion), sorting with key= and reverse=, decorators with arguments over *args/**kw and keyword-only parameters, and comprehension-built grids.
def permutations(items):
    if len(items) <= 1:
        yield list(items)
        return
    for i in range(len(items)):
        for rest in permutations(items[:i] + items[i + 1:]):
            yield [items[i]] + rest
print(list(permutations([1, 2, 3])), len(list(permutations("abcde"))))

def queens(n):
    sols = []
    cols = []
    def place(r):
        if r == n:
            sols.append(tuple(cols))
            return
        for c in range(n):
            if all(c != cc and abs(c - cc) != r - rr for rr, cc in enumerate(cols)):
                cols.append(c)
                place(r + 1)
                cols.pop()
    place(0)
    return sols
s6 = queens(6)
print(len(s6), s6[0], len(queens(5)))

def hanoi(n, a, b, c, moves):
    if n:
        hanoi(n - 1, a, c, b, moves)
        moves.append((a, c))
        hanoi(n - 1, b, a, c, moves)
    return moves
m = hanoi(6, "A", "B", "C", [])
print(len(m), m[:4], m[-1])

def is_even(n):
    return True if n == 0 else is_odd(n - 1)
def is_odd(n):
    return False if n == 0 else is_even(n - 1)
print(is_even(20), is_odd(15))

def quicksort(xs):
    if len(xs) <= 1:
        return xs
    p, *rest = xs
    return quicksort([x for x in rest if x < p]) + [p] + quicksort([x for x in rest if x >= p])
def merge_sort(xs):
    if len(xs) <= 1:
        return xs
    mid = len(xs) // 2
    a, b = merge_sort(xs[:mid]), merge_sort(xs[mid:])
    out = []
    i = j = 0
    while i < len(a) and j < len(b):
        if a[i] <= b[j]:
            out.append(a[i]); i += 1
        else:
            out.append(b[j]); j += 1
    return out + a[i:] + b[j:]
data = [(i * 7919) % 101 for i in range(60)]
print(quicksort(data) == sorted(data) == merge_sort(data), quicksort(data)[:10], sorted(data, reverse=True)[:5])
words = "delta alpha charlie bravo echo foxtrot golf hotel".split()
words.sort(key=len)
print(sorted(words, key=lambda w: (len(w), w)), sorted(words, key=lambda w: "".join(reversed(w)), reverse=True))
ws = list(words)
ws.sort(reverse=True)
print(ws)

def binsearch(xs, t):
    lo, hi = 0, len(xs)
    while lo < hi:
        mid = (lo + hi) // 2
        if xs[mid] < t:
            lo = mid + 1
        else:
            hi = mid
    return lo
xs = sorted(set(data))
print([binsearch(xs, t) for t in (-1, 0, 50, 100, 200)])

def sieve(n):
    flags = [True] * (n + 1)
    flags[0] = flags[1] = False
    for i in range(2, int(n ** 0.5) + 1):
        if flags[i]:
            for j in range(i * i, n + 1, i):
                flags[j] = False
    return [i for i, f in enumerate(flags) if f]
print(sieve(100), len(sieve(5000)))

def trace(fn):
    depth = [0]
    def wrapped(*args, **kw):
        depth[0] += 1
        try:
            return fn(*args, **kw)
        finally:
            depth[0] -= 1
    wrapped.depth = None if False else 0
    return wrapped
def with_prefix(prefix):
    def deco(fn):
        def inner(*a, **k):
            return prefix + str(fn(*a, **k))
        return inner
    return deco
@with_prefix(">> ")
def add(a, b=10, *rest, scale=1, **extra):
    return (a + b + sum(rest)) * scale + len(extra)
print(add(1), add(1, 2), add(1, 2, 3, 4), add(1, scale=3), add(1, 2, z=1, y=2), add(*[1, 2], **{"scale": 2}))
def kw_only(a, *, b, c=3):
    return a, b, c
print(kw_only(1, b=2), kw_only(a=1, b=2, c=4))
for bad in (lambda: kw_only(1, 2), lambda: kw_only(1), lambda: add(), lambda: kw_only(1, b=2, d=4)):
    try:
        bad()
    except TypeError:
        print("TypeError")
def collatz_len(n, cache={1: 1}):
    if n not in cache:
        cache[n] = 1 + collatz_len(n // 2 if n % 2 == 0 else 3 * n + 1)
    return cache[n]
print(max(range(1, 20), key=collatz_len), collatz_len(12))
def rle(s):
    out = []
    for ch in s:
        if out and out[-1][0] == ch:
            out[-1][1] += 1
        else:
            out.append([ch, 1])
    return "".join("%s%d" % (c, n) for c, n in out)
print(rle("aaabccddddde"), rle(""), rle("x"))
matrix = [[i * 3 + j for j in range(3)] for i in range(4)]
print(list(zip(*matrix)), [sum(r) for r in matrix], [list(r) for r in zip(*matrix)][::-1])
print({k: [v for v in range(12) if v % k == 0] for k in (2, 3, 5)} == {2: [0, 2, 4, 6, 8, 10], 3: [0, 3, 6, 9], 5: [0, 5, 10]})
grid = {(r, c): "#" if (r * c) % 3 == 0 else "." for r in range(3) for c in range(4)}
print("\n".join("".join(grid[r, c] for c in range(4)) for r in range(3)))
