# Guards generator clean-up on close and exhaustion, throw() into a generator that recovers, StopIteration values, __exit__ that raises, finally overriding return/swallowing, bare re-raise, and the exception type of thirty common faulty operations.
def resource(name, log):
    log.append("open " + name)
    try:
        for i in range(3):
            yield "%s:%d" % (name, i)
    finally:
        log.append("close " + name)
log = []
g = resource("a", log)
print(next(g), log)
g.close()
print(log)
for x in resource("b", log):
    pass
print(log)
del g
def failing():
    yield 1
    raise ValueError("inside gen")
try:
    for v in failing():
        print("got", v)
except ValueError as e:
    print("caught", e)
def catcher():
    while True:
        try:
            x = yield
            print("recv", x)
        except KeyError as e:
            print("gen caught KeyError", e.args)
            yield "recovered"
c = catcher()
next(c)
c.send(1)
print(c.throw(KeyError("k")))
next(c)
c.send(2)
try:
    c.throw(TypeError("bad"))
except TypeError as e:
    print("propagated", e)
print(list(c))
def gen_ret():
    yield 1
    return 42
g = gen_ret()
next(g)
try:
    next(g)
except StopIteration as e:
    print("stop value", e.value, e.args)
print(next(gen_ret()), next(iter([]), "default"))
class Exit:
    def __init__(self, fail=False):
        self.fail = fail
    def __enter__(self):
        return self
    def __exit__(self, *a):
        print("exit args", [x if not isinstance(x, BaseException) else type(x).__name__ for x in a[:2]])
        if self.fail:
            raise RuntimeError("exit failed")
        return False
try:
    with Exit(True):
        raise ValueError("body")
except RuntimeError as e:
    print("got", e)
try:
    with Exit():
        pass
    with Exit(True):
        pass
except RuntimeError as e:
    print("clean exit raised", e)
def nested_finally():
    out = []
    try:
        try:
            out.append(1)
            raise KeyError("a")
        finally:
            out.append(2)
    except KeyError:
        out.append(3)
    else:
        out.append("no")
    finally:
        out.append(4)
    try:
        out.append(5)
    except Exception:
        out.append("no")
    else:
        out.append(6)
    return out
print(nested_finally())
def finally_overrides():
    try:
        return "try"
    finally:
        return "finally"
def finally_swallow():
    for i in range(3):
        try:
            raise ValueError(i)
        finally:
            if i < 2:
                continue
    return "unreached"
print(finally_overrides())
try:
    print(finally_swallow())
except ValueError as e:
    print("ValueError", e)
def reraise():
    try:
        {}["missing"]
    except KeyError:
        try:
            raise
        finally:
            print("inner finally")
try:
    reraise()
except LookupError as e:
    print("reraised", type(e).__name__, e.args)
errors = []
for exc in (ZeroDivisionError, IndexError, KeyError, TypeError, ValueError, AttributeError, NameError, OverflowError, StopIteration, AssertionError, RuntimeError, NotImplementedError):
    try:
        raise exc("m")
    except (ArithmeticError, LookupError) as e:
        errors.append("arith/lookup:" + type(e).__name__)
    except Exception as e:
        errors.append("other:" + type(e).__name__)
print(errors)
def bad_ops():
    ops = [lambda: 1 // 0, lambda: [][1], lambda: {}[1], lambda: 1 + "a", lambda: int("x"), lambda: None.foo, lambda: undefined_name, lambda: 10 % 0, lambda: (1).bar(), lambda: "abc".index("z"), lambda: [1].remove(5), lambda: next(iter(())), lambda: len(5), lambda: int("12", 1), lambda: chr(-1), lambda: (lambda a: a)(), lambda: [1, 2].pop(7), lambda: "a" * "b", lambda: {}.popitem(), lambda: set().pop(), lambda: (1, 2)[5], lambda: "x"[9], lambda: hash([]), lambda: {[]: 1}, lambda: sorted([1, "a"]), lambda: iter(5), lambda: a_b_c, lambda: "%d" % "x", lambda: "{}{}".format(1), lambda: divmod(1, 0), lambda: 2 ** -1 // 0]
    names = []
    for op in ops:
        try:
            op()
            names.append("none")
        except Exception as e:
            names.append(type(e).__name__)
    return names
print(bad_ops())
