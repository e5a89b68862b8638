# Guards against comprehension scopes leaking or binding wrongly: loop names
# stay inside, the outer iterable is evaluated outside, walrus binds outside.
x = "outer"
lst = [x for x in [1, 2, 3]]
print(lst, x)
print([a * b for a in [1, 2] for b in [10, 20] if a != b // 10])
dc = {k: v for k, v in [(1, 2), (3, 4)]}
print(dc[1], dc[3], len(dc), sorted({v % 3 for v in [1, 2, 3, 4, 5]}))
print(sorted(y + 1 for y in [1, 2]), sorted((z for z in [3, 1, 2]), reverse=True))
print([[j for j in [i, i + 1]] for i in [0, 10]])
def scoped(n):
    return [n * k for k in [1, 2] if n]
print(scoped(3), scoped(0))
def closure_in_comp():
    base = 100
    return [base + i for i in [1, 2]]
print(closure_in_comp())
if (n := 5) > 3:
    print("walrus", n)
vals = [1, 5, 8, 2]
print([w for v in vals if (w := v * 2) > 4], w)
def walrus_in_func():
    total = [t := 0]
    for v in [1, 2, 3]:
        t = t + v
    hits = [m for m in [1, 2, 3] if (last := m) > 1]
    return t, hits, last
print(walrus_in_func())
i = 0
while (i := i + 1) < 3:
    print("tick", i)
gen = (q * 2 for q in [1, 2, 3])
print(next(gen), [g for g in gen])
print([(a, b) for a, b in [(1, 2), (3, 4)]])
print([s for s in [[], [1], [2, 3]] if s if len(s) > 1])
