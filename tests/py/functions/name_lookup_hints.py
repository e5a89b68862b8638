# Names found again after what moves or removes them: a global deleted, the
# globals grown until their table is rebuilt, a builtin shadowed and
# unshadowed, the same name in another namespace, and module-level names.
G = 1


def read_g():
    return G


def read_len():
    return len("abc")


for _ in range(3):
    print(read_g(), read_len())

del G
try:
    read_g()
except NameError:
    print("NameError")
G = 2
print(read_g())

# Enough new globals to rebuild the table more than once.
for i in range(200):
    globals()["name_%d" % i] = i
print(read_g(), name_0, name_199)
for i in range(0, 200, 2):
    del globals()["name_%d" % i]
print(read_g(), name_1, "name_0" in globals())

len = lambda x: -1
print(read_len())
del len
print(read_len())

ns = {"G": "other"}
exec("r = G", ns)
print(ns["r"], read_g())
local_ns = {}
exec("G = 'local'\nr = G", {"G": "global"}, local_ns)
print(local_ns["r"])

x = 10
for _ in range(3):
    x = x + 1
print(x)
del x
try:
    print(x)
except NameError:
    print("NameError")

# An ordered map's entries move down when one before them goes.
from collections import OrderedDict
od = OrderedDict()
for k in ("alpha", "beta", "gamma", "delta", "epsilon"):
    od[k] = k.upper()
for _ in range(2):
    print(od["gamma"], od["epsilon"])
del od["alpha"]
print(od["gamma"], od["epsilon"], od.get("alpha"))
od.pop("gamma")
print(od.get("gamma"), od["delta"], od["epsilon"])
od["alpha"] = 1
print(od["alpha"], list(od))
print("abc".upper(), [1].copy(), "x".join(["a", "b"]))
