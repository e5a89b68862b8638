# Guards the character-index cache of long texts: scans forwards and
# backwards, random and negative indices, slice bounds past either end and
# index errors must give what a walk from the start gives, in ASCII and in
# multi-byte texts, and a text's block freed and reused by another text of the
# same length must not answer from the first text's positions.
import gc

seed = 7


def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return (seed >> 8) % n


def probe(s):
    n = len(s)
    out = []
    out.append("".join(s[i] for i in range(n)) == s)
    out.append("".join(reversed([s[-i] for i in range(1, n + 1)])) == s)
    picks = [rand(n) for _ in range(40)]
    out.append("".join(s[i] + s[-1 - i] for i in picks))
    out.append([s[a:b] for a, b in ((5, 9), (-9, -5), (n - 3, n + 7), (-n - 4, 3), (n + 2, n + 5), (7, 2))])
    for bad in (n, -n - 1, n + 100):
        try:
            s[bad]
        except IndexError as e:
            out.append(str(e))
    out.append(s.find("é", 30) + s.find("z", -20))
    return out


ascii_text = "".join("w%d " % (i % 37) for i in range(400))
mixed = "".join(("wé%d€ " if i % 5 == 0 else "w%d " % i) for i in range(400))
for text in (ascii_text, mixed, "é" * 70, "x" * 69 + "é"):
    print(probe(text))

# Same length, other content, likely the same block once the first is gone.
first = "".join(["ab"] * 60) + "é" * 10
print(first[100], first[-1], first[110])
del first
gc.collect()
second = "".join(["é"] * 10) + "".join(["cd"] * 60)
print(second[100], second[-1], second[5], second[125])
