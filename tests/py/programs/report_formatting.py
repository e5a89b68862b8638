# Guards report formatting: f-strings with conversions, nested width/precision fields and grouping, str.format alignment and sign-aware padding, and %-formatting with * widths.
d = {"k": "v", "n": 42}
x, w, p = 3.14159, 10, 2
name = "Ann"
print(f"{name!r:>10}|{name:^9}|{name:*<6}|{d['k']}|{d['n']:05d}|{{lit}}|{x:{w}.{p}f}|{x:.{p}f}")
print(f"{-42:05d}|{42:+05d}|{-42:<6d}|{42:^7d}|{255:08b}|{255:#o}|{255:X}|{255:#X}|{2**20:_x}|{1234567:,d}|{-1234567:,}")
print(f"{'q' if True else 'z'}", f"{1 + 1}", f"{[i for i in range(3)]}", f"{'a' 'b'}", f"{name.lower()}", f"{len(name) * 2:>4}")
print("{0!r:^10}|{1:>{2}}|{:<{}}|".format("a", "b", 5) if False else "{0!r:^10}|{1:>{2}}|".format("a", "b", 5))
print("{:>{}}|{:.{}}".format("r", 4, "abcdef", 3), "{:=+8d}".format(-7), "{:=8d}".format(-7), "{:0=8d}".format(-7))
print("%*d|%-*d|%.*f" % (5, 3, 4, 2, 2, 1.23456) if False else "%5d|%-4d|%.2f" % (3, 2, 1.23456))
print("%3s|%-3s|%.1s|%5.2s|" % ("abcd", "x", "yz", "pqr"), "%i %u" % (7, 8) if False else "%i" % 7, "%x %o %X" % (-255, -8, 3054))
print("%08.3f|%-8.2f|%+.1f|% .2f" % (3.14159, 2.5, 1.3, 2.0), "%5s" % True, "%d" % True, "%s %s" % ((1, 2), [3]))
print("{}".format(None), "{!s}".format("s"), "{!r}".format("s"), "{0}{0}".format("x"), "{a[0]}".format(a=[1]) if False else "ok")
rows = [("North", 12500, 0.125), ("South", 980, 0.07), ("East-West", 1234567, 0.5)]
print("%-10s %12s %8s" % ("Region", "Sales", "Share"))
for r, s, sh in rows:
    print("%-10s %12s %7.1f%%" % (r, "{:,}".format(s), sh * 100))
print("=" * 32)
print("{:<10}{:>12,}{:>9.1%}".format("Total", sum(s for _, s, _ in rows), 1.0) if False else "{:<10}{:>12,}".format("Total", sum(s for _, s, _ in rows)))
table = [["id", "name", "qty"], [1, "bolt", 200], [22, "nut", 15], [333, "washer", 7]]
widths = [max(len(str(row[i])) for row in table) for i in range(3)]
for row in table:
    print(" | ".join(str(c).rjust(w) if isinstance(c, int) else str(c).ljust(w) for c, w in zip(row, widths)) if False else " | ".join(("%*s" if isinstance(c, int) else "%-*s") % (w, c) for c, w in zip(row, widths)))
