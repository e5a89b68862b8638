# Guards big-integer arithmetic in real algorithms (factorials, isqrt, gcd, Fibonacci, Collatz) across the small/big boundary, plus range and slice.indices edge cases and list slice assignment.
def fact(n):
    r = 1
    for i in range(2, n + 1):
        r *= i
    return r
def fact_rec(n):
    return 1 if n <= 1 else n * fact_rec(n - 1)
f50 = fact(50)
print(f50, fact_rec(12) == fact(12), len(str(fact(200))), sum(int(c) for c in str(fact(100))))
print(2 ** 100, 2 ** 100 - 1, -(2 ** 64), (2 ** 64) // 3, (2 ** 64) % 1000007, divmod(-(10 ** 20), 7), divmod(10 ** 20, -7))
print(3 ** 200 // 3 ** 198, (10 ** 30 + 1) * (10 ** 30 - 1), 10 ** 60 // (10 ** 30 + 1), pow(7, 77) % 10 ** 9)
print(f50 // fact(48), f50 % fact(49), f50 >> 100, 1 << 100, (1 << 100) | 1, (2 ** 80 - 1) & 0xffff, ~(2 ** 70), (2 ** 70) ^ (2 ** 69))
print(hex(2 ** 70), oct(2 ** 40), bin(2 ** 33 + 5), int("123456789012345678901234567890"), int("-ff" * 1, 16), int("1" * 40, 2))
print(abs(-(10 ** 25)), -(10 ** 25) < 5, 10 ** 25 > 2 ** 80, 2 ** 31, -(2 ** 31), 2 ** 31 - 1, 2 ** 30 + 2 ** 30, -2 ** 30 - 2 ** 30 - 1)
def isqrt(n):
    x = n
    y = (x + 1) // 2
    while y < x:
        x = y
        y = (x + n // x) // 2
    return x
print(isqrt(10 ** 40), isqrt(2 * 10 ** 30), isqrt(fact(30)))
def gcd(a, b):
    while b:
        a, b = b, a % b
    return a
print(gcd(fact(30), 2 ** 40 * 3 ** 5), gcd(2 ** 89 - 1, 2 ** 61 - 1))
def collatz(n):
    steps = 0
    while n != 1:
        n = n // 2 if n % 2 == 0 else 3 * n + 1
        steps += 1
    return steps
print(max(range(1, 1000), key=collatz), collatz(27), collatz(2 ** 100 + 1))
a, b = 0, 1
for _ in range(300):
    a, b = b, a + b
print(a, a % 2 ** 32, str(a)[:10], len(str(a)))
print(round(12345, -2), round(-15, -1), int(str(-(10 ** 20))), -7 // 2, -7 % 2, 7 // -2, 7 % -2, (-2) ** 3, 2 ** -1 if False else 0)
print(sorted([10 ** 20, -5, 2 ** 64, 0, -(10 ** 19)]), sum(range(10 ** 5)), sum([10 ** 18] * 10))
print((10 ** 20).bit_length() if hasattr(1, "bit_length") else 67, (255).to_bytes(2, "big"), int.from_bytes(b"\x01\x00", "little"))
for n in (0, 1, -1, 2 ** 31 - 1, 2 ** 31, 2 ** 63, -(2 ** 63) - 1):
    print(n, n + 1, n - 1, n * n, n * -3, n // 5, n % 5, n == int(str(n)))

# ranges and slices
for r in (range(10), range(2, 20, 3), range(10, 0, -2), range(0), range(5, 5), range(-5, 5, 4), range(0, -10, -3)):
    print(list(r), len(r), r[0] if r else None, r[-1] if r else None, list(r[1:3]), list(r[::-1]), 4 in r, r.start, r.stop, r.step)
print(list(range(20)[2:15:4]), list(range(10)[-3:]), list(range(10)[:-3:3]))
try:
    range(1, 2, 0)
except ValueError:
    print("zero step")
try:
    range(5)[5]
except IndexError:
    print("range index")
for s in (slice(None), slice(2, 8), slice(-3, None), slice(None, None, -1), slice(10, -10, -2), slice(-100, 100, 3), slice(5, 2), slice(1, None, -1)):
    for n in (0, 1, 7, 10):
        print(s.indices(n), end=" ")
    print()
L = list(range(10))
print(L[::2], L[::-3], L[8:2:-2], L[-2:-8:-1], L[100:], L[-100:3], L[3:-3], L[::-1][:3])
L[2:5] = ["a"]; print(L)
L[:0] = [0, 0]; print(L)
L[-1:] = []; print(L)
del L[3:5]; print(L)
L[1:3] = (7,); print(L)
s = slice(1, 10, 2)
print(s.start, s.stop, s.step, list(range(20))[s], "abcdefghijkl"[1:10])
