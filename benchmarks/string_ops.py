# Strings: building with join and +, slicing, formatting, methods.
# port-heap: 32000000
parts = []
for i in range(300000):
    parts.append("item%d:%s" % (i, "ab"[i & 1]))
text = ",".join(parts)
total = 0
for p in parts:
    name, kind = p.split(":")
    total += len(name[4:]) + (kind == "a")
s = ""
for i in range(6000):
    s = s + str(i % 10)
line = "{:>8}|{:<6}|{:.3f}".format("x", 42, 1.5)
upper = text[:30000].upper()
print(total, len(text), len(s), line, upper.count("ITEM"), text.find("item299999"))
