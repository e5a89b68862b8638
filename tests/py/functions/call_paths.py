# Guards the short call paths (exact positional calls of byte-code functions,
# bound methods called without copying their arguments, native functions given
# exactly their count) against their general forms: same results, same
# binding errors, and the frames they make still unwind and trace correctly.
def err(fn, *args, **kw):
    try:
        fn(*args, **kw)
    except TypeError as e:
        print(e.args[0])

class O:
    def __init__(self):
        self.v = 7
    def m(self, x):
        return self.v + x

o = O()
bm = o.m

def one(x):
    return x

def four(a, b, c, d):
    return a * 1000 + b * 100 + c * 10 + d

def wide(a):
    # More than 16 slots: the signature takes more than one byte.
    b0 = b1 = b2 = b3 = b4 = b5 = b6 = b7 = b8 = b9 = a
    c0 = c1 = c2 = c3 = c4 = c5 = c6 = c7 = c8 = c9 = a
    return b0 + b9 + c0 + c9

def cell_param(x):
    # x is a cell: the frame replaces the parameter by a cell holding it.
    def get():
        return x
    x += 1
    return get

print(one(5), four(1, 2, 3, 4), wide(2), cell_param(41)())
print(o.m(1), bm(2), bm(x=3))

class Holder:
    pass
h = Holder()
h.cb = bm           # a bound method found as a plain attribute
h.append = [].append
print(h.cb(10), h.append(1))
print(sorted([3, 1, 2], key=one), list(map(bm, (1, 2))))

# Wrong counts still reach the general binder and its messages.
err(one)
err(one, 1, 2)
err(bm)
err(bm, 1, 2)
err(h.cb, 1, 2)
err(four, 1, 2, 3)
err(one, y=1)
err([].append)
err([].append, 1, 2)
err(h.append, 1, 2)
err([].append, x=1)
err(divmod, 1)
err(getattr, 1)

# An exception raised in a frame taken the short way unwinds through it.
def fail(x):
    return x.missing

def caller(x):
    return fail(x) + 1

try:
    caller(1)
except AttributeError as e:
    print('caught', e.args[0])

def count(n):
    return 0 if n == 0 else 1 + count(n - 1)
print(count(20))

# Generator and closure calls keep their own paths.
def gen(a, b):
    yield a
    yield b
print(list(gen(1, 2)), [f(3) for f in (lambda v: v * 2, int)])

# expect: 5 1234 8 42
# expect: 8 9 10
# expect: 17 None
# expect: [1, 2, 3] [8, 9]
# expect: function takes 1 positional arguments but 0 were given
# expect: function takes 1 positional arguments but 2 were given
# expect: function takes 2 positional arguments but 1 were given
# expect: function takes 2 positional arguments but 3 were given
# expect: function takes 2 positional arguments but 3 were given
# expect: function takes 4 positional arguments but 3 were given
# expect: unexpected keyword argument 'y'
# expect: function takes 2 positional arguments but 1 were given
# expect: function takes 2 positional arguments but 3 were given
# expect: function takes 2 positional arguments but 3 were given
# expect: function doesn't take keyword arguments
# expect: function takes 2 positional arguments but 1 were given
# expect: function missing 1 required positional arguments
# expect: caught 'int' object has no attribute 'missing'
# expect: 20
# expect: [1, 2] [6, 3]
