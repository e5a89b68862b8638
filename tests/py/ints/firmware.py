# Guards what differs from CPython by design: hashes keep only the low two
# digits, floats are single precision, and the firmware's own error texts.
print(hash(2**40), hash(2**40 + 5), hash(-(2**40) - 5), hash(2**30), hash(2**62 + 7))
# expect: 0 5 -5 -1073741824 7
print(int(1e30), int(-3.5e12), 2**40 + 0.5 > 2**40, 2**40 / 2**20)
# expect: 1000000015047466219876688855040 -3499999887360 False 1048576.0
print((2**40) ** -1 == 1.0 / 1099511627776, 2**40 * 1.5 == 1649267441664)
# expect: True True


# The name of the exception f raises; shift counts beyond a machine word raise
# OverflowError here (CPython runs out of memory instead).
def fails(f):
    try:
        f()
    except Exception as e:
        return type(e).__name__
    return "no error"


print(fails(lambda: 2**40 // 0), fails(lambda: 2**40 % (2**40 - 2**40)), fails(lambda: 2**40 / 0))
# expect: ZeroDivisionError ZeroDivisionError ZeroDivisionError
print(fails(lambda: 2**40 >> -1), fails(lambda: 1 << 2**40), fails(lambda: int(float("nan"))))
# expect: ValueError OverflowError ValueError
print(fails(lambda: (256).to_bytes(1, "big")), fails(lambda: (-1).to_bytes(1, "big")), fails(lambda: (2**40).to_bytes(5, "big", signed=True)))
# expect: OverflowError OverflowError OverflowError
print(fails(lambda: (-(2**39)).to_bytes(5, "big", signed=True)), fails(lambda: int.from_bytes(b"\x01", "middle")))
# expect: no error ValueError
print(fails(lambda: int("12a")), fails(lambda: int("1", 37)), fails(lambda: int(2**40, 10)), fails(lambda: (1).to_bytes(-1)))
# expect: ValueError ValueError TypeError ValueError
(2**40).to_bytes(5, "little", signed=True)
# expect: Traceback (most recent call last):
# expect:   File "firmware.py", line 31, in <module>
# expect: OverflowError: value must fit in 5 byte(s)
# expect exit: 1
