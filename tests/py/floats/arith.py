# Floor division, modulo and divmod signs, mixed int/float comparisons and
# exception types: exact binary values, so the text agrees with CPython.
print(-7.0 // 2, -7.0 % 2, 7.0 % -2, 0.0 % -1, -0.0 % 1, 6.0 % 3, -6.0 % 3)
print(divmod(7.5, 2), divmod(-7.5, 2), divmod(7.5, -2), divmod(-0.5, 1), divmod(0.0, -1))
print(7 // 2.0, -1 % 3.0, 2 ** -1, 2.0 ** 10, (-2.0) ** 3, 4 ** 0.5, 0.0 ** 0)
print(0.5 // 0.25, 1.0 // 0.1 >= 9, -0.0 // 1, 0.0 // -1)

print(1 < 1.5, 2 == 2.0, 2 ** 40 == 2.0 ** 40, 2 ** 70 > 1e20, -2 ** 70 < -1e20, 3 >= 3.0, 1.5 > True, 1.0 == True)
print(1.5 in [1, 1.5], 2.0 in {2: 0}, {1.0: "a"}[1], 0.5 != 0.25)
nan = float("nan")
print(nan == nan, nan != nan, nan < 1, nan >= 1, nan > nan)
inf = float("inf")
print(inf > 1e38, -inf < -3.4e38, inf == inf, inf - inf == inf - inf)

print(hash(2.0) == hash(2), hash(0.0) == hash(-0.0), hash(-3.0) == hash(-3))
print(hash(2.0 ** 30) == hash(2 ** 30), hash(2.0 ** 40) == hash(2.0 ** 40), hash(nan) == hash(nan))

print(-1.5, abs(-1.5), +1.5, -(0.0), abs(-0.0), bool(0.0), bool(-0.0), bool(nan), bool(0.25))
print(int(2.75), int(-2.75), round(2.5) if False else 0, float(7), float(True), float(-5), float(2.5))
print(float(), float("1.5"), float(" -2.5 \n"), float("inf"), float("-Infinity"), float("nAn"), float(b"3.25"))
print(float("1_0.5"), float(".5"), float("5."), float("1e3"), float("+1E-1") == 0.1)

for expr in ["1.0 / 0", "1 / 0.0", "1.0 // 0", "1.0 % 0", "divmod(1.0, 0)", "0.0 ** -1", "0 ** -1.5",
             "float('abc')", "float('')", "float('1e')", "float('1.5j')", "float([])", "float(None)",
             "float('1', 2)", "1.0 + 'a'", "1.0 < 'a'", "~1.0", "1.0 & 1", "1.0 << 1", "[1][inf]"]:
    try:
        eval(expr)
        print("no error", expr)
    except (ZeroDivisionError, ValueError, TypeError) as ex:
        print(type(ex).__name__)
