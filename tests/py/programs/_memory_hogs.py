# Memory hogs shared by the memory_exhaustion tests: each grows one kind of object until the heap is full, catches MemoryError (often raised several frames down) and lets the heap recover.
class Node:
    def __init__(self, v, nxt):
        self.v = v; self.nxt = nxt
head = None
n = 0
try:
    while True:
        head = Node(n, head); n += 1
except MemoryError:
    head = None
    print("MemoryError nodes", n > 100)
d = {}
try:
    i = 0
    while True:
        d[i] = str(i) * 3; i += 1
except MemoryError:
    d = None
    print("MemoryError dict")
s = "x"
try:
    while True:
        s = s + s
except MemoryError:
    print("MemoryError str", len(s) > 1)
s = None
b = 3
try:
    while True:
        b = b * b
except MemoryError:
    print("MemoryError int")
b = None
L = []
try:
    while True:
        L.append([L[-1] if L else 0] * 10)
except MemoryError:
    L = None
    print("MemoryError list")
st = set()
try:
    k = 0
    while True:
        st.add((k, "t%d" % k)); k += 1
except MemoryError:
    st = None
    print("MemoryError set")
def g():
    acc = []
    while True:
        acc.append([0] * 25)
        yield len(acc)
try:
    for x in g():
        pass
except MemoryError:
    print("MemoryError gen")
try:
    big = [0] * (1 << 28)
except MemoryError:
    print("MemoryError bulk")
try:
    t = "ab" * (1 << 28)
except MemoryError as e:
    print(type(e).__name__)
print("still alive", sum(range(100)), [str(i) for i in range(5)])

def grow(acc, depth):
    if depth:
        return grow(acc, depth - 1)
    while True:
        acc.append(Rec(len(acc)))

class Rec:
    def __init__(self, n):
        self.n = n
        self.tag = "r%d" % n

def run():
    acc = []
    try:
        grow(acc, 4)
    finally:
        print("cleanup", len(acc) > 10)
        acc.clear()

for attempt in range(3):
    try:
        run()
    except MemoryError as e:
        print("attempt", attempt, type(e).__name__)
