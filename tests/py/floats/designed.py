# Where single-precision floats held in 30 bits print or behave differently
# from CPython by design. Text worked out from the digit search:
# - 1/3 is 0x3EAAAAAB, held as 0x3EAAAAAA: 6 digits (0.333333) miss; at 7 the
#   coarse rounding gives 3333330, refined by 8, 4, 2, 1 to 3333333.
# - 2**40: 6 digits (1099510000000) are 1627776 off, more than 4 ulps of
#   131072; 7 digits, 1099512000000, land 3 ulps up: the same word.
# - 2.25 to one decimal: 23 is tried first and 22 is no closer.
print(1 / 3, 2.0 ** 24, float(2 ** 40), 1e15, 1e16, 1e-5, 0.0001, 1e30 * 1e30, float(10 ** 40))
# expect: 0.3333333 16777220.0 1099512000000.0 1000000000000000.0 1e+16 1e-05 0.0001 inf inf
print("%+.1f" % 2.25, "{:.2f}".format(1e30), "%.3e" % -0.0, "{:G}".format(float("-inf")), "%5.1f|" % float("nan"))
# expect: +2.3 1e+30 -0.000e+00 -INF   nan|
print(hash(2.5), hash(-2.5), hash(float("inf")) == hash(float("inf")))
# expect: 2 -2 True
nan = float("nan")
# No identity shortcut: a NaN is unequal to itself inside containers too.
print([nan] == [nan], (nan,) == (nan,), nan in [nan])
# expect: False False False
for expr in ["1.0 / 0", "2.0 // 0", "2.0 % 0.0", "divmod(1.5, 0)", "0.0 ** -2", "float('1.2.3')", "float([])",
             "float('1', 2)"]:
    try:
        eval(expr)
    except Exception as ex:
        print(type(ex).__name__, ex)
# expect: ZeroDivisionError division by zero
# expect: ZeroDivisionError division by zero
# expect: ZeroDivisionError division by zero
# expect: ZeroDivisionError division by zero
# expect: ZeroDivisionError division by zero
# expect: ValueError invalid syntax for number
# expect: TypeError can't convert list to float
# expect: TypeError function expected at most 1 arguments, got 2
