# complex: construction, exact arithmetic, printing and messages. A zero real
# part of either sign prints the imaginary part alone.
print(complex(), complex(1, 2), complex(0, -1), complex(-0.0, 2), complex("1+2j"), complex(" 3j "), complex("-1.5"))
# expect: 0j (1+2j) -1j 2j (1+2j) 3j (-1.5+0j)
# Two arguments: (r1 - i2) + (i1 + r2)j.
print(complex(2.5), complex(True), complex(1j, 2), complex(1 + 1j, 1j), complex(2, 1j), complex(3 + 4j))
# expect: (2.5+0j) (1+0j) 3j 1j (1+0j) (3+4j)
print((1 + 2j).real, (1 + 2j).imag, (1j).real, -(1 + 2j), +(1 + 2j), abs(3 + 4j), bool(0j), bool(1j), bool(-0j))
# expect: 1.0 2.0 0.0 (-1-2j) (1+2j) 5.0 False True False
print(1j * 1j, (1 + 2j) * (3 - 1j), (1 + 2j) + 1, 1 - 2j, 2.0 * 1j, 2 ** 40 * 1j, True + 1j)
# expect: (-1+0j) (5+5j) (2+2j) (1-2j) 2j 1099512000000j (1+1j)
# Division: real divisor, imaginary divisor, and the general multiply.
print((2 + 4j) / 2, 4 / 2j, (2 + 4j) / 2j, (1 + 2j) / (1 - 1j))
# expect: (1+2j) -2j (2-1j) (-0.5+1.5j)
x = 1j
x += 1
x *= 2
x -= 1j
x /= 2
print(x, 1j == 1j, 1 == 1 + 0j, 2.0 == 2 + 0j, 1j != 1j, 1j == 1, hash(2 + 0j) == hash(2), hash(2.5 + 3.5j))
# expect: (1+0.5j) True True True False False True 1
# Powers with a zero base.
print(0j ** 0, 0j ** 2, 0j ** 0.0, type((-8.0) ** (1 / 3)).__name__, type((-1) ** 0.5).__name__)
# expect: (1+0j) 0j (1+0j) complex complex
for expr in ["(1+2j) // 1", "1j / 0", "1j / 0j", "0j ** -1", "0j ** 1j", "complex('1', 2)", "complex(1, '2')",
             "complex([])", "1j < 2j", "1j % 2", "divmod(1j, 2)", "complex('x')", "complex('1+2')", "1j + 'a'"]:
    try:
        eval(expr)
    except Exception as ex:
        print(type(ex).__name__, ex)
# expect: TypeError can't truncate-divide a complex number
# expect: ZeroDivisionError complex divide by zero
# expect: ZeroDivisionError complex divide by zero
# expect: ZeroDivisionError 0.0 to a complex power
# expect: ZeroDivisionError 0.0 to a complex power
# expect: TypeError can't convert str to float
# expect: TypeError can't convert str to float
# expect: TypeError can't convert list to complex
# expect: TypeError unsupported types for __lt__: 'complex', 'complex'
# expect: TypeError unsupported types for __mod__: 'complex', 'int'
# expect: TypeError unsupported types for __divmod__: 'complex', 'int'
# expect: ValueError invalid syntax for number
# expect: ValueError invalid syntax for number
# expect: TypeError unsupported types for __add__: 'complex', 'str'
