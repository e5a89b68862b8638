# Lists: building, indexing and sorting random data.
# port-heap: 1048576
def lcg(n, seed):
    out = []
    x = seed
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0x3fffffff
        out.append(x >> 8)
    return out


data = lcg(8000, 7)
acc = 0
for r in range(24):
    for i in range(len(data)):
        acc = (acc + data[i] * (i & 15)) & 0xffffff
    s = sorted(data)
    data.sort(reverse=True)
    pairs = sorted([(v & 255, v) for v in s[:4000]])
    data = lcg(8000, acc + r)
print(acc, s[0], s[-1], data[0], pairs[0], pairs[-1][1])
