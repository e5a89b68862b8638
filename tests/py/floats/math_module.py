# The math module on single floats: constants as float words, integer results
# of ceil/floor/trunc, the tuple results and the domain and conversion errors.
import math

# e is held as 0x402DF855 and pi as 0x40490FDA: 7 digits read back to the
# same word (2.718282 is 0.1 ulp away, 3.141592 2.1 ulps, both within the
# two bits the word drops).
print(math.e, math.pi, math.__name__, math.e == 2.718282, math.pi * 2 == 6.283185)
# expect: 2.718282 3.141592 math True True
print(math.sqrt(4), math.sqrt(-0.0), math.pow(2, 10), math.pow(-8, 1 / 3), math.exp(0), math.log(1), math.log(8, 2), math.log(100, 10))
# expect: 2.0 -0.0 1024.0 nan 1.0 0.0 3.0 2.0
print(math.floor(-0.5), math.ceil(1.2), math.trunc(-2.7), math.floor(3), type(math.floor(2.5)).__name__, math.ceil(2 ** 40 + 0.5))
# expect: -1 2 -2 3 int 1099511627776
print(math.copysign(3, -0.0), math.copysign(-2, 1), math.fabs(-2), math.fmod(-7, 2), math.fmod(7, -2))
# expect: -3.0 2.0 2.0 -1.0 1.0
print(math.frexp(8.0), math.frexp(-0.375), math.frexp(0.0), math.ldexp(1.0, 2.7), math.ldexp(3, -1.9), math.ldexp(1, 1000))
# expect: (0.5, 4) (-0.75, -1) (0.0, 0) 4.0 1.5 inf
print(math.modf(-1.5), math.modf(2.0), math.modf(float("inf")))
# expect: (-0.5, -1.0) (0.0, 2.0) (0.0, inf)
inf, nan = float("inf"), float("nan")
print(math.isfinite(1), math.isinf(-inf), math.isnan(nan), math.isfinite(nan), math.isinf(nan), math.isfinite(inf))
# expect: True True True False False False
# Out-of-range arguments give NaN rather than an error. degrees(pi / 2) is
# 0x42B3FFFF: 6 digits give "90" (above, 0x42B40000); at 7 the coarse 9000000
# is refined by 8, 4, 2 through 8999992, 8999996 to 8999998, and 89.99998
# (0x42B3FFFD) is the same word, so the search stops before 89.99999.
print(math.radians(180) == math.pi, math.degrees(math.pi / 2), math.cos(0), math.sin(0), math.acos(2), math.asin(1) * 2 == math.pi)
# expect: True 89.99998 1.0 0.0 nan True
print(math.atan2(1, 0) * 2 == math.pi, math.atan2(0, -1) == math.pi, math.atan(inf) * 2 == math.pi, math.tan(0))
# expect: True True True 0.0
for expr in ["math.sqrt(-1)", "math.log(0)", "math.log(-1)", "math.log(8, 1)", "math.log(8, 0)", "math.log(8, -2)",
             "math.floor(inf)", "math.ceil(-inf)", "math.trunc(nan)", "math.sqrt('a')", "math.fabs(None)", "math.sqrt(1, 2)"]:
    try:
        eval(expr)
    except Exception as ex:
        print(type(ex).__name__, ex)
# expect: ValueError math domain error
# expect: ValueError math domain error
# expect: ValueError math domain error
# expect: ValueError math domain error
# expect: ValueError math domain error
# expect: ValueError math domain error
# expect: OverflowError can't convert inf to int
# expect: OverflowError can't convert inf to int
# expect: ValueError can't convert NaN to int
# expect: TypeError can't convert str to float
# expect: TypeError can't convert NoneType to float
# expect: TypeError function takes 1 positional arguments but 2 were given
