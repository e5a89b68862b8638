# Guards big-integer arithmetic on long operands against CPython: products of
# every length pairing (one-digit multipliers on either side, squares, digits
# of all ones and zero runs), long division by one-, two- and many-digit
# divisors in every sign combination, small operands whose product or power
# overflows, and text conversion of long values both ways.
seed = 4321


def rand(bits):
    global seed
    r = 0
    n = 0
    while n < bits:
        seed = (seed * 1103515245 + 12345) % 2147483648
        r = (r << 16) | (seed >> 15) & 0xffff
        n += 16
    return r >> (n - bits)


def value(bits, kind):
    if kind == 0:
        return (1 << bits) - 1
    if kind == 1:
        return (1 << bits) + 1
    if kind == 2:
        # Runs of zero digits between non-zero ones.
        return (rand(16) << (bits + 40)) | (rand(16) << bits) | rand(17)
    return rand(bits) | 1 << (bits - 1)


sizes = [1, 15, 16, 17, 31, 32, 33, 48, 100, 250, 700]
checks = 0
for i, abits in enumerate(sizes):
    for j, bbits in enumerate(sizes):
        a = value(abits, (i + j) % 4)
        b = value(bbits, (i * 3 + j) % 4)
        for x, y in ((a, b), (-a, b), (a, -b), (-a, -b)):
            print(x * y, x * y == y * x)
            q, r = divmod(x, y)
            print(q, r, x // y == q, x % y == r)
            checks += 1

# Squares through every route: x * x, ** 2, ** n, and an in-place product.
for bits in (16, 17, 64, 300, 1000):
    for kind in range(4):
        x = value(bits, kind)
        y = x
        y *= x
        print(x * x, x ** 2 == y, (-x) * (-x) == y, x ** 3 == y * x, x * (x + 0) == y)
print(pow(3, 1000), (-7) ** 333, (2 ** 64 - 1) ** 5)

# One-digit and two-digit divisors of long numbers, and exact quotients.
big = value(2000, 3)
for d in (1, 2, 3, 7, 10, 255, 65535, 65536, 65537, 1000003, 2 ** 31 - 1, 2 ** 32 + 15):
    for n in (big, -big, big * d, -big * d):
        for m in (d, -d):
            print(n // m, n % m, divmod(n, m) == (n // m, n % m))

# Small operands whose result overflows the object word.
for a, b in ((70000, 70000), (-2 ** 30, -1), (2 ** 30 - 1, 2 ** 30 - 1), (-46341, 46341), (3, 40)):
    print(a * b, a ** 3, a << 20, a ** b if b < 50 and b > 0 else 0)

# Text of long values and back, in every base the formatter has.
for bits in (60, 333, 1024, 4000):
    for kind in range(4):
        x = value(bits, kind)
        for v in (x, -x):
            s = str(v)
            print(s, int(s) == v, int(s[:-7] + "_" + s[-7:-3] + "_" + s[-3:]) == v)
            print(hex(v), oct(v), bin(v)[:80], "{:,}".format(v)[-40:], "{:_x}".format(v)[-40:])
            print(int(hex(v), 16) == v, int(oct(v), 8) == v, int(bin(v), 2) == v)
for base in (3, 5, 7, 11, 19, 23, 36):
    print(base, int("z1y2x3w4" * 30, 36) % 1000003, int("1" * 200, base))
print(int("123456789" * 50) % 998244353, int("-" + "9" * 400) + 10 ** 400, int("0" * 90 + "42"))
print(len(str(10 ** 3000)), str(10 ** 3000 - 1)[-5:], str(-(10 ** 999))[:5], checks)
