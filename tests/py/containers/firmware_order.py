# Guards what differs from CPython by design: slot-order printing of dicts
# and sets, the unstable sort with equal keys, and the containers' messages.
# skip: needs the import system for collections
from collections import OrderedDict, deque, namedtuple
d = {}
d[5] = 0
d[1] = 0
print(d)  # expect: {1: 0, 5: 0}
d[3] = 0
print(d)  # expect: {1: 0, 5: 0, 3: 0}
print(set([5, 1, 3]))  # expect: {1, 5, 3}
p = [(0, 'a'), (1, 'b'), (0, 'c')]
p.sort(key=lambda t: t[0])
print(p)  # expect: [(0, 'c'), (0, 'a'), (1, 'b')]
o = OrderedDict(a=1, b=2)
print(o)  # expect: OrderedDict({'a': 1, 'b': 2})
print(o.popitem())  # expect: ('b', 2)
q = deque((), 2)
for i in (1, 2, 3):
    q.append(i)
print(list(q), q)  # expect: [2, 3] <deque>
P = namedtuple('P', 'x y')
print(P(1, y=2), P(1, 2) == (1, 2))  # expect: P(x=1, y=2) True
for bad in (lambda: [].pop(), lambda: (1, 2)[::2], lambda: deque((), 1, 1).popleft(),
            lambda: dict([(1, 2), (3,)]), lambda: {}.move_to_end(1), lambda: P(1)):
    try:
        bad()
    except Exception as e:
        print(type(e).__name__, e)
# expect: IndexError index out of range
# expect: NotImplementedError only slices with step=1 (aka None) are supported
# expect: IndexError empty
# expect: ValueError dict update sequence has wrong length
# expect: TypeError self must be of type OrderedDict, not dict
# expect: TypeError function takes 2 positional arguments but 1 were given
