# A dict of int keys: counting, looking up and deleting.
counts = {}
x = 1
for i in range(600000):
    x = (x * 1103515245 + 12345) & 0x3fffffff
    k = x % 5003
    counts[k] = counts.get(k, 0) + 1
best = 0
for k in range(5003):
    if k in counts and counts[k] > best:
        best = counts[k]
for k in range(0, 5003, 2):
    counts.pop(k, None)
print(len(counts), best)
