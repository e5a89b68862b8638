# Guards tuple operators with an instance of a tuple subclass on either side:
# its native tuple part is compared and concatenated, so sorted, min and max of
# such values work.
class T(tuple): pass
class U(T):
    def __init__(self, *a):
        self.tag = 'u'
a, b = T((1, 2)), T((1, 3))
print(a < b, a <= b, a > b, a >= b, a == b, a == T((1, 2)), a != b)
print(a < (1, 3), (1, 3) > a, (1, 2) == a, a == (1, 2), (0,) < a, (1, 2) <= a)
print(sorted([T((3,)), T((1,)), (2,), U((0, 9))]), min(T((5,)), T((4,))), max([U((1,)), (1, 0)]))
print(a + b, type(a + b).__name__, (0,) + a, type((0,) + a).__name__)
t = (9,)
t += a
print(t)
print(U((1,)) < U((2,)), U((3,)) == (3,))
from collections import namedtuple
P = namedtuple('P', 'x y')
print(P(1, 2) < T((1, 3)), T((1, 2)) == P(1, 2))
for bad in (lambda: a < [1, 2], lambda: a < 3, lambda: [1] > a):
    try:
        bad()
    except TypeError:
        print('TypeError')
