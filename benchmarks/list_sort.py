# Lists: building, indexing and sorting random data.
# port-heap: 32000000
def lcg(n, seed):
    out = []
    x = seed
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0x3fffffff
        out.append(x >> 8)
    return out


data = lcg(250000, 7)
acc = 0
for i in range(len(data)):
    acc = (acc + data[i] * (i & 15)) & 0xffffff
s = sorted(data)
data.sort(reverse=True)
pairs = sorted([(v & 255, v) for v in s[:80000]])
print(acc, s[0], s[-1], data[0], pairs[0], pairs[-1][1])
