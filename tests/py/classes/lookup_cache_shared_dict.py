# Guards the attribute lookup cache where a class's dictionary is changed
# behind it: a class keeps the very dict it was made from (the dict given to
# type(), or the locals() of its body), so changes to that dict are changes to
# the class, and a remembered lookup must see them.

def twice(f):
    return [f() for _ in range(2)]


def attempt(f):
    try:
        return f()
    except AttributeError:
        return 'AttributeError'


d = {'f': lambda self: 1}
C = type('C', (), d)
c = C()
print(twice(lambda: c.f()))  # expect: [1, 1]
d['f'] = lambda self: 2
print(twice(lambda: c.f()))  # expect: [2, 2]
d.pop('f')
print(twice(lambda: attempt(lambda: c.f())))  # expect: ['AttributeError', 'AttributeError']
d.update({'f': lambda self: 3, 'g': 4})
print(twice(lambda: (c.f(), c.g)))  # expect: [(3, 4), (3, 4)]
d.clear()
print(twice(lambda: attempt(lambda: c.g)))  # expect: ['AttributeError', 'AttributeError']
d.setdefault('g', 5)
print(twice(lambda: c.g))  # expect: [5, 5]
d.popitem()
print(twice(lambda: attempt(lambda: c.g)))  # expect: ['AttributeError', 'AttributeError']

# A base's dict changed behind a subclass.
bd = {}
B = type('B', (), bd)
S = type('S', (B,), {})
s = S()
print(twice(lambda: attempt(lambda: s.h)))  # expect: ['AttributeError', 'AttributeError']
bd['h'] = 'from base dict'
print(twice(lambda: s.h))  # expect: ['from base dict', 'from base dict']
for i in range(40):
    bd['filler%d' % i] = i
print(twice(lambda: (s.h, s.filler39)))  # expect: [('from base dict', 39), ('from base dict', 39)]


class K:
    ns = locals()

    def f(self):
        return 'K.f'


k = K()
print(twice(lambda: k.f()))  # expect: ['K.f', 'K.f']
K.ns['f'] = lambda self: 'through locals()'
print(twice(lambda: k.f()))  # expect: ['through locals()', 'through locals()']
del K.ns['f']
print(twice(lambda: attempt(lambda: k.f())))  # expect: ['AttributeError', 'AttributeError']

# A key that is not an interned string makes the dict compare by value.
nd = {'v': 1}
N = type('N', (), nd)
n = N()
print(twice(lambda: n.v))  # expect: [1, 1]
nd[7] = 'seven'
nd['v'] = 2
print(twice(lambda: n.v))  # expect: [2, 2]
