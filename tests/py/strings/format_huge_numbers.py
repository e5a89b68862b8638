# Guards numbers too large for a machine int in format strings and to_bytes:
# a field index beyond any argument is an IndexError, a width beyond memory a
# MemoryError, never a wrapped value; a zero-length to_bytes holds only zero.
cases = [
    lambda: "{4294967296}".format(1),
    lambda: "{99999999999999999999}".format(1),
    lambda: "{:4294967297}".format(1.5),
    lambda: "{:>4294967297}".format('a'),
    lambda: "{:99999999999999999999d}".format(7),
    lambda: "%4294967297d" % 5,
    lambda: "%.4294967297s|" % 'abc',
    lambda: (-1).to_bytes(signed=True),
    lambda: (1).to_bytes(),
    lambda: (0).to_bytes(signed=True),
    lambda: (-1).to_bytes(1, 'big', signed=True),
    lambda: (-128).to_bytes(1, 'little', signed=True),
    lambda: (-129).to_bytes(1, 'little', signed=True),
    lambda: (2**40).to_bytes(0),
]
for case in cases:
    try:
        print(case())
    except MemoryError:
        print('MemoryError')
    except (IndexError, OverflowError) as e:
        print(type(e).__name__, e)
# expect: IndexError tuple index out of range
# expect: IndexError tuple index out of range
# expect: MemoryError
# expect: MemoryError
# expect: MemoryError
# expect: MemoryError
# expect: abc|
# expect: OverflowError value must fit in 0 byte(s)
# expect: OverflowError value must fit in 0 byte(s)
# expect: b''
# expect: b'\xff'
# expect: b'\x80'
# expect: OverflowError value must fit in 1 byte(s)
# expect: OverflowError value must fit in 0 byte(s)
