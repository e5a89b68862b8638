# Guards word counting, grouping and sorting with key= over real text, CSV-like records, str methods and every formatting route (%, format, f-strings with nested specs).
TEXT = """The quick brown fox jumps over the lazy dog. The dog sleeps;
the fox runs away! A quick, quick fox: never lazy, always quick."""

def words(text):
    out = []
    for raw in text.lower().split():
        w = raw.strip(".,;:!?")
        if w:
            out.append(w)
    return out

ws = words(TEXT)
counts = {}
for w in ws:
    counts[w] = counts.get(w, 0) + 1
top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))
for w, n in top[:5]:
    print("%-8s %3d %s" % (w, n, "*" * n))
print({w: n for w, n in counts.items() if n > 1} == {"the": 4, "quick": 4, "fox": 3, "lazy": 2, "dog": 2})
by_len = {}
for w in sorted(set(ws)):
    by_len.setdefault(len(w), []).append(w)
for k in sorted(by_len):
    print(k, ",".join(by_len[k]))
print(sorted({w[0] for w in ws}))
print(len(ws), len(set(ws)), sum(len(w) for w in ws))
print(" ".join(w.upper() if len(w) > 4 else w for w in ws[:8]))
print("-".join(reversed(ws[:4])), "|".join(["a", "b", ""]), "".join([]))
print(TEXT.count("quick"), TEXT.find("fox"), TEXT.rfind("fox"), TEXT.index("dog"), TEXT.find("cat"))
print(TEXT.replace("quick", "slow", 2)[:40])
print(TEXT.splitlines()[1].partition(":"), "a=b=c".rpartition("="), "abc".partition("x"))
print("  pad  ".strip(), "xxhixx".strip("x"), "..a..".lstrip("."), "..a..".rstrip("."))
print("a,b,,c".split(","), "a b  c".split(), "a,b,c".split(",", 1), "a,b,c".rsplit(",", 1), "".split(","), "".split())
print("Hello".startswith("He"), "Hello".endswith(("lo", "x")), "hello world".startswith("world", 6))
print("abc".upper(), "ABC".lower(), "a1".isalpha(), "12".isdigit(), " \t".isspace(), "ab".islower(), "AB".isupper())
print("hi".center(8), "[" + "hi".center(6) + "]", "long".center(2))

# formatting
rows = [("apple", 3, 1.25), ("banana", 12, 0.5), ("kiwi", 100, 2.0)]
for name, qty, price in rows:
    print("{:<8}|{:>5}|{:^7}|{:06.2f}".format(name, qty, qty * 2, price))
    print(f"{name:>10} {qty:+d} {qty:x} {qty:o} {qty:b} {qty:#x} {price:.3f} {name!r}")
print("%5d|%-5d|%05d|%x|%X|%o|%e" % (42, 42, 42, 255, 255, 8, 1000.0))
print("%s %r %%" % ("s", "r"), "%(a)s-%(b)d" % {"a": "x", "b": 3}, "%c%c" % (72, "i"))
print("{0}{1}{0}".format("ab", "cd"), "{a}/{b}".format(a=1, b=2), "{{}}".format(), "{:,}".format(1234567))
n = 1234567
w = 12
print(f"{n:>{w}}", f"{n:<{w}}|", f"{'x' * 3}", f"{n // 1000}k", f"{3 + 4=}")
print("{:>10.3s}|{:*^9}|{:=+6d}".format("abcdef", "mid", 5))
print(str(12), repr("a'b"), repr('a"b'), repr("\n\t\\"), str(b"x"), repr([1, "a", (2,)]))
csv = "name,age,city\nann,31,Oslo\nbob,25,Rome\ncid,40,Oslo"
head, *body = csv.split("\n")
keys = head.split(",")
people = [dict(zip(keys, line.split(","))) for line in body]
print(sorted(p["name"] for p in people if p["city"] == "Oslo"))
print(sum(int(p["age"]) for p in people), max(people, key=lambda p: int(p["age"]))["name"])
cities = {}
for p in people:
    cities.setdefault(p["city"], []).append(p["name"])
print(sorted((c, sorted(ns)) for c, ns in cities.items()))
print([[c for c in w] for w in ["ab", "c"]], [(i, j) for i in range(3) for j in range(i)], {x % 3 for x in range(10)} == {0, 1, 2})
print(ord("A"), chr(97), [ord(c) - 96 for c in "abc"], "".join(chr(ord(c) + 1) for c in "HAL"))
def caesar(s, k):
    out = []
    for ch in s:
        if ch.isalpha():
            base = ord("a") if ch.islower() else ord("A")
            out.append(chr((ord(ch) - base + k) % 26 + base))
        else:
            out.append(ch)
    return "".join(out)
print(caesar("Hello, World!", 3), caesar(caesar("Hello, World!", 3), -3))
print("abc" * 3, 3 * "ab", "-" * 0, "a" < "b", "abc" < "abd", "Z" < "a", "ab" in "cabd", "x" not in "abc")
print("%.2f%%" % 12.5, "%8.3f|" % -1.5, "%-8s|" % "ab", "%+d" % 5, "% d" % 5)
print(str(True), str(None), "%s" % None, "{}".format([1, 2]), f"{[1, 2]!s:>10}")
