# Strings: building with join and +, slicing, formatting, methods.
total = 0
found = 0
for r in range(60):
    parts = []
    for i in range(2000):
        parts.append("item%d:%s" % (i + r, "ab"[i & 1]))
    text = ",".join(parts)
    for p in parts:
        name, kind = p.split(":")
        total += len(name[4:]) + (kind == "a")
    s = ""
    for i in range(1000):
        s = s + str(i % 10)
    upper = text[:20000].upper()
    found += upper.count("ITEM") + text.find("item1999") + len(s)
line = "{:>8}|{:<6}|{:.3f}".format("x", 42, 1.5)
print(total, len(text), found, line)
