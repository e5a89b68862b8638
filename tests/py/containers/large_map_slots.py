# Guards the side index of large maps: every key must still land in the slot
# the map's probing rules give it (the one-byte str hash, linear probing, the
# first deleted slot reused, the table sizes), through growth, deletion,
# popitem and keys the index cannot take. A model of those rules, on lists,
# predicts the slot order that iteration shows.
SIZES = [0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167, 223, 293, 389,
         521, 691, 919, 1223, 1627, 2161, 3229, 4831]
EMPTY, DELETED = object(), object()


def str_hash(s):
    h = 5
    for c in s.encode():
        h = ((h * 33) ^ c) & 0xff
    return h or 1


def key_hash(k):
    return (str_hash(k) if isinstance(k, str) else k) & 0xffffffff


class Model:
    def __init__(self):
        self.keys = []
        self.vals = []

    def rehash(self):
        n = len(self.keys)
        old = [(k, v) for k, v in zip(self.keys, self.vals) if k not in (EMPTY, DELETED)]
        size = [s for s in SIZES if s >= n + 1][0]
        self.keys = [EMPTY] * size
        self.vals = [None] * size
        for k, v in old:
            self.add(k, v)

    def find(self, k):
        n = len(self.keys)
        if n == 0:
            return -1, -1
        start = pos = key_hash(k) % n
        avail = -1
        while True:
            cur = self.keys[pos]
            if cur is EMPTY:
                return -1, (avail if avail >= 0 else pos)
            if cur is DELETED:
                if avail < 0:
                    avail = pos
            elif type(cur) == type(k) and cur == k:
                return pos, -1
            pos = (pos + 1) % n
            if pos == start:
                return -1, avail

    def add(self, k, v):
        at, free = self.find(k)
        if at >= 0:
            self.vals[at] = v
            return
        if free < 0:
            self.rehash()
            self.add(k, v)
            return
        self.keys[free] = k
        self.vals[free] = v

    def remove(self, k):
        at, _ = self.find(k)
        if at >= 0:
            nxt = self.keys[(at + 1) % len(self.keys)]
            self.keys[at] = EMPTY if nxt is EMPTY else DELETED

    def popitem(self):
        for at, k in enumerate(self.keys):
            if k not in (EMPTY, DELETED):
                self.keys[at] = DELETED
                return k, self.vals[at]

    def items(self):
        return [(k, v) for k, v in zip(self.keys, self.vals) if k not in (EMPTY, DELETED)]


seed = 12345


def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    return (seed >> 8) % n


def pick_key(pool):
    r = rand(10)
    if r < 7:
        return "k%d" % rand(pool)
    if r < 9:
        return rand(pool) - pool // 3
    return ("alpha", "beta", "gamma")[rand(3)]  # interned texts


for pool, ops in ((300, 2500), (900, 4000)):
    d, m = {}, Model()
    for step in range(ops):
        k = pick_key(pool)
        r = rand(20)
        if r < 12:
            d[k] = step
            m.add(k, step)
        elif r < 17:
            d.pop(k, None)
            m.remove(k)
        elif r < 18 and d:
            assert d.popitem() == m.popitem()
        else:
            assert d.get(k) == dict(m.items()).get(k) if step % 97 == 0 else True
        if step % 500 == 499:
            assert list(d.items()) == m.items(), (pool, step)
    # A heap str equal to an interned key finds it; lookups of other types miss.
    d["gamma"] = "g"
    m.add("gamma", "g")
    name = "".join(["gam", "ma"])
    print(d[name], 1.5 in d, (1, 2) in d)
    # A key the index cannot take (a float equal to an int key) leaves the
    # slots as they are.
    d[2.0] = "two"
    m.add(2 if 2 in d else 2.0, "two")
    print(list(d.items()) == m.items(), len(d) == len(m.items()))
# expect: g False False
# expect: True True
# expect: g False False
# expect: True True
