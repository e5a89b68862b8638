# Guards exception classes with attributes raised and caught through several frames, chaining with from, try/except/else/finally with return/break/continue, and nested with-managers that swallow or pass errors.
class AppError(Exception):
    def __init__(self, msg, code=1):
        super().__init__(msg, code)
        self.msg = msg
        self.code = code
    def __str__(self):
        return "[%d] %s" % (self.code, self.msg)

class NotFound(AppError):
    def __init__(self, what):
        super().__init__("not found: " + what, 404)
        self.what = what

class Plain(Exception):
    pass

def lookup(db, key):
    try:
        return db[key]
    except KeyError as e:
        raise NotFound(key) from e

def handler(db, key):
    try:
        v = lookup(db, key)
    except NotFound as e:
        print("handler:", e, e.code, e.what, e.args, type(e.__cause__).__name__, e.__cause__.args)
        raise
    else:
        print("found", v)
        return v
    finally:
        print("finally", key)

db = {"a": 1}
handler(db, "a")
try:
    handler(db, "zz")
except AppError as e:
    print("top:", str(e), isinstance(e, NotFound), isinstance(e, Exception), e.__suppress_context__)

log = []
def deep(n):
    try:
        if n == 0:
            raise Plain("bottom", n)
        deep(n - 1)
    finally:
        log.append(n)
try:
    deep(5)
except Plain as e:
    print(log, e.args, str(e))

def chain():
    try:
        1 // 0
    except ZeroDivisionError:
        try:
            raise ValueError("second")
        except ValueError as e2:
            raise RuntimeError("third") from e2
try:
    chain()
except RuntimeError as e:
    c = e.__cause__
    print(type(e).__name__, e, type(c).__name__, c)

def f(kind):
    try:
        if kind == 1: raise TypeError("t")
        if kind == 2: raise KeyError("k")
        if kind == 3: raise IndexError("i")
        if kind == 4: return "ret"
        return "none"
    except (TypeError, KeyError) as e:
        return "caught " + type(e).__name__
    except LookupError:
        return "lookup"
    finally:
        print("fin", kind)
for k in range(5):
    print(f(k))

def counter():
    n = 0
    for i in range(10):
        try:
            if i % 3 == 0:
                continue
            if i == 8:
                break
            n += i
        finally:
            n += 100
    return n
print(counter())

try:
    try:
        raise Plain()
    except Plain as e:
        print("args", e.args, repr(str(e)))
        raise AppError("again", 7)
except AppError as e:
    print(e, e.code)

class Ctx:
    def __init__(self, name, swallow=False):
        self.name = name; self.swallow = swallow
    def __enter__(self):
        print("enter", self.name)
        return self
    def __exit__(self, t, v, tb):
        print("exit", self.name, t.__name__ if t else None, v)
        return self.swallow

with Ctx("a") as a, Ctx("b", True) as b:
    print(a.name, b.name)
    raise ValueError("in with")
print("after")
try:
    with Ctx("outer"):
        with Ctx("inner", True):
            raise LookupError("x")
        raise IndexError("y")
except IndexError as e:
    print("caught", type(e).__name__)

def gen_with():
    with Ctx("g"):
        yield 1
        yield 2
for v in gen_with():
    print(v)

def ret_in_with():
    with Ctx("r"):
        return 5
print(ret_in_with())
for i in range(3):
    with Ctx("loop%d" % i):
        if i == 1:
            continue
        if i == 2:
            break
try:
    raise NotFound("q")
except Exception as e:
    ex = e
print(ex.what, ex.code)
try:
    assert 1 == 2, "mismatch"
except AssertionError as e:
    print("assert", e)
