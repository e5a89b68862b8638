# A dict of str keys: building, looking up, updating and deleting.
keys = ["key%d" % i for i in range(6000)]
d = {}
for k in keys:
    d[k] = len(k)
total = 0
for r in range(200):
    for k in keys:
        total += d[k]
for k in keys[::3]:
    del d[k]
for k in keys:
    d[k] = d.get(k, 0) + 1
print(len(d), total, d["key5999"])
