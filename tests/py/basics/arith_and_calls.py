# Guards small-int arithmetic with Python signs, and calls with defaults and keywords.
print(7 // 2, -7 // 2, 7 % -3, -7 % 3, 2 ** 10)
print(1 << 20, -1 >> 3, 5 & 3, 5 | 3, 5 ^ 3, ~5)
def f(a, b=2, *args, c=3, **kw):
    return a + b + c + len(args) + len(kw)
print(f(1), f(1, 5), f(1, 2, 3, 4), f(1, c=10), f(1, d=4, e=5))
x = 10
while x > 0:
    x -= 3
print(x)
for i in range(3, 0, -1):
    print(i, end=" ")
print()
