# Guards equality between an OrderedDict and a plain dict: entries decide, not
# order, with either operand on the left; two OrderedDicts also compare order.
from collections import OrderedDict

od = OrderedDict([(1, 1), (2, 2)])
cases = [
    (od, {2: 2, 1: 1}),
    ({2: 2, 1: 1}, od),
    (od, {1: 1, 2: 3}),
    (od, {1: 1}),
    (od, {1: 1, 2: 2, 3: 3}),
    (od, OrderedDict([(2, 2), (1, 1)])),
    (od, OrderedDict([(1, 1), (2, 2)])),
    (OrderedDict(), {}),
    ({}, OrderedDict()),
    (od, [(1, 1), (2, 2)]),
    (od, 5),
    (OrderedDict(a=[1, {2: 3}]), {'a': [1, {2: 3}]}),
]
for a, b in cases:
    print(a == b, a != b, b == a)
print({2: 2, 1: 1} in [od], [od].index({1: 1, 2: 2}))
