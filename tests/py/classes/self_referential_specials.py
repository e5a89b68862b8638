# Guards special-method lookups and calls that lead back to themselves without
# a byte-code frame: a class whose __get__, __set__ or __delete__ is its own
# instance, or whose __call__ (and any special method) is its own instance,
# ends in the recursion error (or, with no __call__, the TypeError of a
# non-callable), never a machine-stack overflow.
def report(name, probe):
    try:
        probe()
        print(name, 'no error')
    except (RuntimeError, TypeError) as e:
        print(name, type(e).__name__, e)

class D:
    pass
d = D()
D.__get__ = d
D.x = d
report('__get__', lambda: d.x)
D.__set__ = d
D.__delete__ = d
report('__set__', lambda: setattr(d, 'x', 1))
report('__delete__', lambda: delattr(d, 'x'))

class C:
    pass
c = C()
C.__call__ = c
report('__call__', lambda: c())

probes = [
    ('__len__', len), ('__iter__', iter), ('__next__', next), ('__getitem__', lambda k: k[0]),
    ('__eq__', lambda k: k == 1), ('__lt__', lambda k: k < 1), ('__add__', lambda k: k + 1),
    ('__hash__', hash), ('__bool__', bool), ('__str__', str), ('__repr__', repr),
    ('__contains__', lambda k: 1 in k), ('__neg__', lambda k: -k), ('__getattr__', lambda k: k.missing),
    ('__setattr__', lambda k: setattr(k, 'y', 1)), ('__init__', lambda k: type(k)()),
]
# Alone, the member is an instance that cannot be called; with __call__ set
# to the same instance, calling it recurses.
wrong = 0
for special, probe in probes:
    class K:
        pass
    k = K()
    setattr(K, special, k)
    for want, extra in (("TypeError 'K' object isn't callable", None), ('RuntimeError maximum recursion depth exceeded', '__call__')):
        if extra:
            setattr(K, extra, k)
        try:
            probe(k)
            got = 'no error'
        except (RuntimeError, TypeError) as e:
            got = '%s %s' % (type(e).__name__, e)
        if got != want:
            wrong += 1
            print(special, extra, got)
print(len(probes), 'specials,', wrong, 'wrong')
# expect: __get__ RuntimeError maximum recursion depth exceeded
# expect: __set__ RuntimeError maximum recursion depth exceeded
# expect: __delete__ RuntimeError maximum recursion depth exceeded
# expect: __call__ RuntimeError maximum recursion depth exceeded
# expect: 16 specials, 0 wrong
