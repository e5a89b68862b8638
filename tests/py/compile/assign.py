# Guards against assignment targets stored in the wrong order or slot: chained,
# unpacking with and without a star, swaps, subscript/attribute targets, del.
a = b = c = [1]
print(a is b, b is c)
x, y = 1, 2
x, y = y, x
print(x, y)
p, q, r = 3, 4, 5
p, q, r = r, p, q
print(p, q, r)
(m, n), o = (1, 2), 3
print(m, n, o)
[s, t] = ["s", "t"]
print(s, t)
first, *rest = [1, 2, 3, 4]
print(first, rest)
*init, last = (1, 2, 3)
print(init, last)
h, *mid, tl = [0, 1, 2, 3, 4, 5]
print(h, mid, tl)
h2, *mid2, tl2 = 1, 2
print(h2, mid2, tl2)
[] = ()
lst = [0, 0, 0]
i = 0
i, lst[i] = 1, 9
print(i, lst)
d = {}
d["k"] = d2 = {}
d2["j"] = 5
print(d)
for k, (v, w) in [(1, (2, 3)), (4, (5, 6))]:
    print(k, v, w)

def aug():
    n = 5
    n += 2
    n -= 1
    n *= 3
    n //= 4
    n **= 2
    n %= 7
    n <<= 3
    n >>= 1
    n |= 1
    n &= 13
    n ^= 6
    return n
print(aug())
seq = [1, 2, 3]
idx = [0]
def index():
    idx[0] += 1
    return idx[0] - 1
seq[index()] += 10
print(seq, idx)
acc = [1]
alias = acc
acc += [2]
print(alias, acc is alias)
t = (1,)
t2 = t
t += (2,)
print(t, t2)

def delete():
    v = 1
    del v
    try:
        v
    except:
        print("unbound after del")
    a, b, c = 1, 2, 3
    del a, b
    return c
print(delete())
dl = [1, 2, 3, 4]
del dl[0], dl[1:2]
print(dl)
dd = {1: 2, 3: 4}
del dd[1]
print(dd)
g = 1
del g
try:
    g
except:
    print("global deleted")
