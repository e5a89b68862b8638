# Memory hogs shared by the memory_exhaustion tests: each grows one kind of object until the heap is full, catches MemoryError (often raised several frames down) and lets the heap recover.
class Node:
    def __init__(self, v, nxt):
        self.v = v; self.nxt = nxt

# Each hog runs in its own function, so whatever it built dies with its frame
# before anything is printed: what a conservative scan of the caller might
# still see is only the flag returned.
def hog_nodes():
    head = None
    n = 0
    try:
        while True:
            head = Node(n, head); n += 1
    except MemoryError:
        head = None
        return n > 100

def hog_dict():
    d = {}
    try:
        i = 0
        while True:
            d[i] = str(i) * 3; i += 1
    except MemoryError:
        d = None

def hog_str():
    s = "x"
    try:
        while True:
            s = s + s
    except MemoryError:
        ok = len(s) > 1
        s = None
        return ok

def hog_int():
    b = 3
    try:
        while True:
            b = b * b
    except MemoryError:
        b = None

def hog_list():
    L = []
    try:
        while True:
            L.append([L[-1] if L else 0] * 10)
    except MemoryError:
        L = None

def hog_set():
    st = set()
    try:
        k = 0
        while True:
            st.add((k, "t%d" % k)); k += 1
    except MemoryError:
        st = None

def g():
    acc = []
    while True:
        acc.append([0] * 25)
        yield len(acc)

def hog_gen():
    it = g()
    try:
        for x in it:
            pass
    except MemoryError:
        it = None

r = hog_nodes()
print("MemoryError nodes", r)
hog_dict()
print("MemoryError dict")
r = hog_str()
print("MemoryError str", r)
hog_int()
print("MemoryError int")
hog_list()
print("MemoryError list")
hog_set()
print("MemoryError set")
hog_gen()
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
