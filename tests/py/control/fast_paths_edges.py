# The interpreter's own handlers for small ints, list and tuple items and
# for loops, at the edges where they hand over to the general operations.
B = 2**30  # the first int past the small ones
edges = [B - 2, B - 1, B, -B - 1, -B, -B + 1, 0, -1, 1]
for a in edges:
    print(a + 1, a - 1, 1 + a, -1 - a, a + a, a - a, a - (-B))
    x = a
    x += B - 1
    x -= -B
    print(x, a < B - 1, a > -B, a <= -B, a >= B - 1, a == B - 1, a != -B)
for a, b in ((7, 3), (-7, 3), (7, -3), (-7, -3), (0, 5), (-B, -1), (-B, 1), (B - 1, 2), (-B, 2),
             (46341, 46341), (-32768, 32768), (B - 1, -1), (6, 6)):
    print(a * b, a & b, a | b, a ^ b, a % b, a // b, divmod(a, b))
    x = a
    x *= b
    y = a
    y &= b
    y |= 1
    y ^= b
    z = a
    z %= b
    w = a
    w //= b
    print(x, y, z, w)
for a in (5, 0, -B):
    for op in (lambda: a % 0, lambda: a // 0):
        try:
            op()
        except ZeroDivisionError:
            print("ZeroDivisionError")
print(1 < 2.5, 3 == 3.0, 2 < True, "a" < "b", [1] == [1], (B - 1) + (B - 1))
print(5 + True, True + True, 1 - False)

class Num(int):
    def __add__(self, other):
        return "Num.__add__"
    def __lt__(self, other):
        return "Num.__lt__"

print(Num(1) + 2, Num(1) < 2, 2 + Num(1), 2 < Num(1))

l = [10, 20, 30]
t = (10, 20, 30)
for i in (0, 2, -1, -3):
    print(l[i], t[i])
for seq in (l, t):
    for i in (3, -4, 100):
        try:
            seq[i]
        except IndexError as e:
            print("IndexError", type(seq).__name__)
print(l[True], t[False], l[1:], t[:-1])
m = [0, 1, 2]
m[0] = "a"
m[-1] = "c"
m[True] = "b"
try:
    m[3] = "d"
except IndexError:
    print("IndexError store")
del m[1]
print(m)

class L(list):
    def __getitem__(self, i):
        return ("L", i)

class T(tuple):
    def __getitem__(self, i):
        return ("T", i)

print(L([1, 2])[0], T((1, 2))[1])

# Lists that change under the loop, and the other native iterators.
grow = [1, 2, 3]
for v in grow:
    if v < 6:
        grow.append(v + 3)
print(grow)
shrink = [1, 2, 3, 4]
for v in shrink:
    shrink.remove(v)
print(shrink)
print([c for c in "héllo"], [b for b in b"ab"], [k for k in {"a": 1, "b": 2}], [x for x in (3, 4)])

# Ranges held in a name iterate on the stack.
for r in (range(B - 3, B + 2), range(5, -5, -3), range(0), range(3, 0), range(0, 10, 4),
          range(-B - 2, -B + 2), range(B - 2, B + 6, 3)):
    out = []
    for v in r:
        out.append(v)
    print(out)
