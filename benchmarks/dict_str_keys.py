# A dict of str keys: building, looking up, updating and deleting.
# port-heap: 16000000
keys = ["key%d" % i for i in range(100000)]
d = {}
for k in keys:
    d[k] = len(k)
total = 0
for r in range(8):
    for k in keys:
        total += d[k]
for k in keys[::3]:
    del d[k]
for k in keys:
    d[k] = d.get(k, 0) + 1
print(len(d), total, d["key99999"])
