# skip: needs containers (list.append)
# Guards closures: cells shared between inner functions and their definer,
# nonlocal writes, late binding in loops, and closures over parameters.
def counter():
    n = 0
    def inc():
        nonlocal n
        n += 1
        return n
    def get():
        return n
    return inc, get
inc, get = counter()
inc(); inc()
print(get(), inc(), get())

def late():
    fs = []
    for i in range(3):
        fs.append(lambda: i)
    return [g() for g in fs]

def early():
    fs = []
    for i in range(3):
        fs.append(lambda i=i: i)
    return [g() for g in fs]
print(late(), early())

def param_cell(x):
    def show():
        return x
    x = x * 2
    return show
print(param_cell(4)())

def deep():
    a = 1
    def mid():
        b = 2
        def inner():
            nonlocal a
            a += b
            return a
        return inner
    f = mid()
    f(); f()
    return a
print(deep())

g_val = 'global'
def reads_global():
    return g_val
def writes_global():
    global g_val
    g_val = 'changed'
writes_global()
print(reads_global())

def comp_closure(k):
    return [x * k for x in range(4)]
print(comp_closure(3))
print({x: x * x for x in range(3)}[2], sum(x for x in range(5)))
