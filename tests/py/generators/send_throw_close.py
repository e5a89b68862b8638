# Guards generators: lazy start, send, throw caught and uncaught, close with
# and without a finally, return values carried by StopIteration, yield from
# delegation of send/throw/close, and the states of a finished generator.
def echo():
    received = yield 'start'
    while True:
        try:
            received = yield ('got', received)
        except ValueError as e:
            received = yield ('caught', e.args)

g = echo()
print(next(g))
print(g.send(1))
print(g.send(2))
print(g.throw(ValueError('v')))
print(g.send(3))
g.close()
try:
    next(g)
except StopIteration:
    print('closed generator stops')

def fresh():
    yield 1
try:
    fresh().send(5)
except TypeError:
    print('TypeError: send to a just-started generator')

def returns():
    yield 1
    return 'result'
r = returns()
next(r)
try:
    next(r)
except StopIteration as e:
    print('value', e.args)

def cleanup():
    try:
        yield 1
        yield 2
    finally:
        print('finally on close')
c = cleanup()
next(c)
c.close()
c.close()

def refuses():
    try:
        yield 1
    except GeneratorExit:
        yield 'again'
rf = refuses()
next(rf)
try:
    rf.close()
except RuntimeError:
    print('RuntimeError: yield after GeneratorExit')

def uncaught():
    yield 1
u = uncaught()
next(u)
try:
    u.throw(KeyError('k'))
except KeyError as e:
    print('propagated', e.args)
try:
    next(u)
except StopIteration:
    print('finished after throw')

def inner():
    try:
        x = yield 'i1'
        print('inner got', x)
        yield 'i2'
    except ValueError:
        yield 'inner caught'
    finally:
        print('inner finally')
    return 'inner done'

def outer():
    result = yield from inner()
    print('outer result', result)
    yield 'o1'

o = outer()
print(next(o), o.send('hello'), o.throw(ValueError), next(o))
o2 = outer()
next(o2)
o2.close()

def counter(n):
    i = 0
    while i < n:
        yield i
        i += 1
print([v for v in counter(4)], sum(counter(5)), [v for v in counter(0)])
def delegate():
    yield from (10, 20)
    yield from counter(2)
print([v for v in delegate()])
gen = (x * x for x in (1, 2, 3))
print(next(gen), [v for v in gen], [v for v in gen])

def stop_inside():
    yield 1
    raise StopIteration
try:
    print([v for v in stop_inside()])
except RuntimeError:
    print('RuntimeError: StopIteration inside a generator')
