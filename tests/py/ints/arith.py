# Guards big-integer arithmetic against CPython: floor division signs, the
# quotient corrections of long division, two's-complement bitwise operations
# on negative numbers, shifts rounding toward minus infinity, and the
# boundaries where results fold back to small integers.
seed = 12345


def rand(bits):
    global seed
    r = 0
    n = 0
    while n < bits:
        seed = (seed * 1103515245 + 12345) % 2147483648
        r = (r << 16) | (seed >> 15) & 0xffff
        n += 16
    return r >> (n - bits)


def operand(i):
    # Digit patterns that reach carries and corrections: all ones, one high bit.
    kind = i % 5
    bits = 1 + rand(8) % 150
    if kind == 0:
        v = (1 << bits) - 1
    elif kind == 1:
        v = 1 << bits
    elif kind == 2:
        v = ((1 << bits) - 1) << rand(6)
    else:
        v = rand(bits)
    if rand(1):
        v = -v
    return v


i = 0
while i < 120:
    a = operand(i)
    b = operand(i + 2)
    print(a + b, a - b, a * b, a < b, a == b, a >= b)
    if b != 0:
        print(a // b, a % b, divmod(a, b))
    print(a & b, a | b, a ^ b, ~a, -a, abs(a))
    s = rand(7)
    print(a >> s, a << (s % 40))
    i += 1

# Fixed cases at the small-integer boundaries and exact powers.
edges = [2**30, 2**30 - 1, -2**30, -2**30 - 1, 2**31, -2**31, 2**32 - 1, 2**64, -2**64 + 1]
for x in edges:
    for y in [1, -1, 3, -7, 2**16, 2**30, -2**40]:
        print(x // y, x % y, x * y, x & y, x | y, x ^ y, x - y + y == x)
print(2**30 - 1, -(2**30), -(-(2**30)), (2**40) // (2**20), -(2**40) // 3, -(2**40) % 3)
print(-7 // 2, -7 % 2, -(2**40 + 7) // 2, -(2**40 + 7) % 2)
print((-(2**40)) >> 1, (-(2**40) - 1) >> 1, (-(2**40) - 1) >> 100, ~(2**40), (-(2**40)) & 0xFF)
print(3**100, (-3)**101, 7**0, (2**40)**0, 0**5, (2**64) ** 3)
print(10**30 // 10**15, 10**30 % (10**15 + 1), 1 << 100 >> 99)
x = 1
n = 0
while n < 70:
    x = x * 3 + 1
    n += 1
print(x, x // 7, x % 7, x // -(3**20), x % -(3**20))
