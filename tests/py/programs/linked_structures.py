# Guards linked data structures built from instances: a binary search tree with an in-order generator and getattr/setattr-driven links, a linked list reversed by tuple assignment, and a matrix type raised to a big power by squaring.
class Node:
    def __init__(self, key):
        self.key = key; self.left = self.right = None
class BST:
    def __init__(self):
        self.root = None; self.size = 0
    def insert(self, key):
        if self.root is None:
            self.root = Node(key); self.size += 1; return
        cur = self.root
        while True:
            if key == cur.key:
                return
            side = "left" if key < cur.key else "right"
            nxt = getattr(cur, side)
            if nxt is None:
                setattr(cur, side, Node(key)); self.size += 1; return
            cur = nxt
    def __iter__(self):
        stack, cur = [], self.root
        while stack or cur:
            while cur:
                stack.append(cur); cur = cur.left
            cur = stack.pop()
            yield cur.key
            cur = cur.right
    def __len__(self):
        return self.size
    def __contains__(self, k):
        cur = self.root
        while cur:
            if k == cur.key:
                return True
            cur = cur.left if k < cur.key else cur.right
        return False
    def height(self, n="root"):
        n = self.root if n == "root" else n
        return 0 if n is None else 1 + max(self.height(n.left), self.height(n.right))
t = BST()
for k in [50, 30, 70, 20, 40, 60, 80, 30, 65, 10]:
    t.insert(k)
print(list(t), len(t), 65 in t, 66 in t, t.height(), sum(t), [k for k in t if k % 20 == 0])
t2 = BST()
for w in "the quick brown fox jumps over the lazy dog".split():
    t2.insert(w)
print(list(t2), len(t2))

class LinkedList:
    class _Node:
        def __init__(self, v, n=None):
            self.v, self.n = v, n
    def __init__(self, items=()):
        self.head = None
        for x in reversed(list(items)):
            self.head = LinkedList._Node(x, self.head)
    def __iter__(self):
        n = self.head
        while n:
            yield n.v
            n = n.n
    def __getitem__(self, i):
        for j, v in enumerate(self):
            if j == i:
                return v
        raise IndexError("linked list index out of range")
    def reverse(self):
        prev, cur = None, self.head
        while cur:
            cur.n, prev, cur = prev, cur, cur.n
        self.head = prev
        return self
    def __repr__(self):
        return "LL(" + " -> ".join(map(repr, self)) + ")"
ll = LinkedList("abcd")
print(ll, ll[2], ll.reverse(), list(ll), "b" in ll)
try:
    ll[10]
except IndexError as e:
    print(e)
class Matrix:
    def __init__(self, rows):
        self.rows = [list(r) for r in rows]
    @classmethod
    def identity(cls, n):
        return cls([[int(i == j) for j in range(n)] for i in range(n)])
    def __mul__(self, o):
        if isinstance(o, int):
            return Matrix([[v * o for v in r] for r in self.rows])
        cols = list(zip(*o.rows))
        return Matrix([[sum(a * b for a, b in zip(r, c)) for c in cols] for r in self.rows])
    __rmul__ = __mul__
    def __pow__(self, n):
        result, base = Matrix.identity(len(self.rows)), self
        while n:
            if n & 1:
                result = result * base
            base = base * base
            n >>= 1
        return result
    def __eq__(self, o):
        return self.rows == o.rows
    def __repr__(self):
        return "\n".join(" ".join("%4d" % v for v in r) for r in self.rows)
F = Matrix([[1, 1], [1, 0]])
print(F ** 10)
print((F ** 200).rows[0][1])
print(2 * F == F * 2, F * Matrix.identity(2) == F, Matrix.identity(3))
