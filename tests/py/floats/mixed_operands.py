# Floats with floats and small ints on either side, through every operator of
# the common arithmetic path, plain and in place, against CPython: signed
# zeros, infinities and NaN in comparisons (!= included), and the division
# errors that must still be raised for a zero of either type. Operands are
# exact binary values, so single precision prints what CPython prints.
values = [1.5, -0.25, 0.0, -0.0, 3, -2, 0, 2.0, float("inf"), float("-inf"), float("nan")]
for x in values:
    row = []
    for y in values:
        if isinstance(x, int) and isinstance(y, int):
            continue
        row.append((x + y, x - y, x * y, x < y, x > y, x == y, x <= y, x >= y, x != y))
    print(x, row)

for x, y in ((1.5, 3), (3, 1.5), (-2, 0.25), (0.5, -0.25), (-0.0, 2), (0, -2.0), (float("inf"), -2), (7, float("inf"))):
    print(x / y, y / x if x != 0 else None)
for x, y in ((1.5, 0), (1.5, 0.0), (2, 0.0), (0.0, 0), (float("nan"), 0.0), (-0.0, -0.0)):
    for op in ("/", "/="):
        try:
            if op == "/":
                x / y
            else:
                z = x
                z /= y
            print("no error")
        except ZeroDivisionError as e:
            print(type(e).__name__)

# In place in a loop, as the interpreter's loop meets it.
z = 1.5
n = 0
while n < 6:
    z += 2
    z *= -0.5
    z -= 0.25
    z = 3 - z
    z = 2 * z + 1
    n += 1
print(z, 0.5 + True, True * 2.5, 2.5 - False)
