# Guards against the format mini-language picking the wrong argument, fill,
# alignment, sign or grouping.
print("{} {}".format(1, 2), "{1}{0}{1}".format("a", "b"), "{x}{y}".format(x=5, y="z"), "{0}{x}".format(1, x=2))
print("{:>5}|{:<5}|{:^5}|{:*^6}|{:05}|{:+d}|{: d}".format("ab", "ab", "ab", "x", -3, 5, 7))
print("{:,}|{:_}|{:.2%}|{:x}|{:#X}|{:b}|{:#b}|{:o}|{:#o}|{:c}".format(1234567, 1234567, 0.5, 255, 255, 5, 5, 8, 8, 65))
print("{!r}|{!s}|{:>4}|{:{}}|{:{}{}}|".format("q", "s", True, "a", 4, 7, ">", 3))
print("{{}}{{x}}".format(), "{:.3}".format("abcdef"), "{:10.3f}|".format(3.25), "{:e}".format(0.0), "{:g}".format(100000.0))
print("{:08.2f}|{:=+8d}|{:<8.1f}|{:^9,}|".format(-1.5, 42, 2.5, 12345), "{:d}".format(True), "{}".format(None))
print("{:5}|{:<3}|".format(12, [1]) if False else "{:5}|{}|".format(12, [1]), "{:3}|".format(b"ab".decode()))
x, w = 42, 6
print(f"x={x} {x:>4} {x!r} {'s'!r} {x:{w}}| {x + 1:#x}")
print(bin(5), bin(-5), hex(255), hex(-1), oct(8), oct(0))
