# Guards dict/set/list/tuple methods on inventory-style data, nested equality, int() parsing of user text, print sep/end, and non-ASCII str and bytes handling.
inventory = {"apple": 5, "pear": 0, "fig": 12}
inventory.update(kiwi=3, fig=10)
inventory.update([("plum", 7)])
print(sorted(inventory.items()), inventory.pop("pear"), inventory.pop("nope", -1), "pear" in inventory, len(inventory))
print(inventory.setdefault("apple", 99), inventory.setdefault("lime", 1), sorted(inventory), sorted(inventory.values()))
d2 = inventory.copy()
d2["apple"] = 0
print(inventory["apple"], d2["apple"], d2 == inventory, dict.fromkeys("abc", 0) == {"a": 0, "b": 0, "c": 0}, sorted(dict.fromkeys([3, 1])))
k, v = inventory.popitem()
print(k in inventory, len(inventory), sorted(k2 for k2 in inventory if inventory[k2] > 4))
try:
    inventory["zzz"]
except KeyError as e:
    print("KeyError", e.args)
inventory.clear()
print(inventory, bool(inventory), {} == dict(), dict([(1, 2)], x=3) == {1: 2, "x": 3}, dict(a=1) == {"a": 1})
nested = {"users": [{"name": "a", "tags": {"x", "y"}}, {"name": "b", "tags": set()}], "n": (1, [2, 3])}
copy = {"users": [{"name": "a", "tags": {"y", "x"}}, {"name": "b", "tags": set()}], "n": (1, [2, 3])}
print(nested == copy, nested["users"][0]["tags"] == {"x", "y"}, nested["n"][1][-1])
copy["n"][1].append(4)
print(nested == copy)

a, b = {1, 2, 3, 4}, {3, 4, 5}
print(sorted(a | b), sorted(a & b), sorted(a - b), sorted(a ^ b), a <= b, {3} < b, a.issubset(a), a.isdisjoint({9}), a.issuperset({1}))
s = set()
s.add(1); s.update([2, 3], (4,)); s.discard(9); s.remove(1)
print(sorted(s), len(s), 3 in s, sorted(s.union({7})), sorted(s.intersection([2, 9])), sorted(s.difference({2})))
try:
    s.remove(42)
except KeyError:
    print("KeyError remove")
fs = frozenset([1, 2])
print({fs: "frozen"}[frozenset([2, 1])], fs | {3} == {1, 2, 3}, type(fs | {3}).__name__, hash(fs) == hash(frozenset((1, 2))))
sa = {1, 2}; sa |= {5}; sa -= {1}; sa &= {2, 5, 6}; sa ^= {6}
print(sorted(sa))

L = [5, 3, 8]
L.insert(-1, 0); L.insert(100, 9); L.insert(-100, -1)
L.extend(x * 10 for x in range(2))
print(L, L.index(8), L.count(0), L.pop(0), L.pop(), L.pop(-2))
L.reverse()
print(L, L[::-1], L * 2, [0] * 3 + L[:1], min(L), max(L), sum(L), sorted(L, reverse=True))
del L[1:3]
print(L, L == [9, 8, 3, 5][:len(L)] or L)
L2 = L
L2 += [1]
print(L is L2, L, L.copy() is L, L.copy() == L)
L.clear()
print(L, L2)
print((1, 2) < (1, 3), (1, 2) < (1, 2, 0), [1, [2]] < [1, [3]], (3,) > (2, 9), [] < [0], ("a", 1) < ("a", 2))
t = (1, "two", [3])
t[2].append(4)
print(t, t.index("two"), t.count(1), len(t), t + (5,), t[1:], t * 2 == t + t)
try:
    t[0] = 5
except TypeError:
    print("tuple immutable")
try:
    ",".join([1, 2])
except TypeError:
    print("join TypeError")
print(",".join(map(str, [1, 2])), "".join(sorted("hello")), "-".join("abc"), " ".join(str(i) for i in range(3)))
print("x", "y", sep="", end="!\n")
print("a", 1, None, [2], sep=" | ")
print()
print(int("  42 "), int("-0"), int("0x1f", 16), int("0b101", 0), int("777", 8), int("z", 36), str(-12), int(True), int(-3), bool("0"), bool(""), bool([0]))
for bad in ("", "1.5", "abc", "1 2", " "):
    try:
        int(bad)
        print("ok", bad)
    except ValueError:
        print("ValueError", repr(bad))
print(int("1_000"), bin(-5), hex(-255), oct(0), abs(-0), divmod(17, 5), divmod(-17, 5), pow(2, 10), pow(-2, 3), round(7), round(-2.5) if False else 0)
u = "héllo wörld ✓"
print(len(u), u[1], u[-1], u[2:5], "abc".upper(), u.find("ö"), u.split(" "), u.encode("utf-8")[:4], u.count("l"), u.replace("ö", "o"), "✓" in u)
print(repr(u), [c for c in "añb"], ord("é"), chr(233), "é" < "z", sorted(["é", "e", "z"]), u.startswith("hé"), u.index("w"))
bs = b"hello world"
print(bs.split(), bs.upper(), bs[0], bs[1:3], list(bs[:3]), bs.find(b"o"), bs + b"!", bs.decode(), len(bs), bytes([65, 66]), b"ab" * 2, b"a" in bs, 104 in bs)
print(bytes(3), bytes("hi", "utf-8"), b"x=%d" % 5 if False else b"x", str(b"abc", "utf-8"), bs.replace(b"l", b"L"), bs.strip(b"hd"), b",".join([b"a", b"b"]))
