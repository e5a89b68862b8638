# The interpreter's small-int shortcuts must agree with the full operators at
# the edges: overflow into big integers, zero divisors, negative operands, and
# operands that are not small ints at all.
big = 1 << 30
edge = big - 1
vals = [0, 1, -1, 2, -2, 3, -7, 7, 1000003, -1000003, edge, -edge, -big, 46341, -46341, 65536]
for a in vals:
    for b in vals:
        print(a, b, a & b, a | b, a ^ b, a * b)
        if b != 0:
            print(a // b, a % b)
        x = a
        x &= b
        y = a
        y |= b
        z = a
        z ^= b
        w = a
        w *= b
        print(x, y, z, w)
        if b != 0:
            q = a
            q //= b
            r = a
            r %= b
            print(q, r)
print(-big // -1, -big * -1, type(-big // -1), (-big) % -1)
for a, b in [(1, 0), (0, 0), (-5, 0)]:
    for f in (lambda: a // b, lambda: a % b):
        try:
            f()
        except ZeroDivisionError:
            print("ZeroDivisionError")
print(3 * 1.5, 7 // 2.0, 7 % 2.5, 6 & True, True * 3, 5 * "ab", [0] * 3)
try:
    print(3 & 1.0)
except TypeError:
    print("TypeError")
