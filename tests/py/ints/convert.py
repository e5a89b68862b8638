# Guards the int constructor, byte conversions and bit_length against CPython:
# text in every base, byte order, two's complement for negatives and the
# switch from small to big results.
print(int(), int(" 12 "), int("0x1f", 16), int("1_000"), int("-0b101", 0), int("zz", 36))
print(int(3.9), int(-3.9), int(True), int(2**40), int("123456789012345678901234567890"))
print(int("-0x123456789abcdef0123456789", 16), int(b"99999999999999999999"), int("  -777777777777777  ", 8))
print((255).to_bytes(1, "big"), (-1).to_bytes(2, "little", signed=True), (0).to_bytes(0, "big"))
print(int.from_bytes(b"\x01\x00", "little"), int.from_bytes(b"\x01\x00", "big"))
print(int.from_bytes(b"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", "big"), int.from_bytes(b"\x00\x00\x00\x00\x40", "big"))
print(int.from_bytes(b"\x40\x00\x00\x00", "big"), int.from_bytes(b"\x3f\xff\xff\xff", "big"))
print((2**100).to_bytes(13, "little"), (2**100 - 1).to_bytes(13, "big"))
print((-(2**63)).to_bytes(8, "big", signed=True), (2**63 - 1).to_bytes(8, "little", signed=True))
print((-(2**40) - 3).to_bytes(7, "little", signed=True), (-129).to_bytes(2, "big", signed=True))
print((0x12345678).to_bytes(6, "big"), (-(2**30)).to_bytes(4, "little", signed=True))
for v in [0, 1, -1, -5, 255, 2**30 - 1, -(2**30), 2**30, 2**40, -(2**40), 2**100 - 1, -(2**100)]:
    print(v, v.bit_length())
x = 2**200 - 12345
print(int.from_bytes(x.to_bytes(26, "big"), "big") == x, int.from_bytes(x.to_bytes(26, "little"), "little") == x)
print(2**40 == 2.0**40, 2**40 < 1.5e12, 2**70 != 2**70 + 1, 2**70 > -1e30)
