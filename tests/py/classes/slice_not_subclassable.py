# Guards slice against subclassing: a class derived from slice may be defined,
# but constructing it raises NotImplementedError before its arguments are
# looked at, whatever the class adds.
class S(slice):
    pass

class WithInit(slice):
    def __init__(self, *a):
        super().__init__(*a)

class WithNew(slice):
    def __new__(cls, *a):
        return object.__new__(cls)

for cls, args in ((S, (1,)), (S, ()), (S, (1, 2, 3, 4)), (WithInit, (0, 5)), (WithNew, (1,))):
    try:
        cls(*args)
        print(cls.__name__, 'constructed')
    except NotImplementedError as e:
        print(cls.__name__, 'NotImplementedError', e)
print(slice(1, 2), isinstance(slice(3), slice), [0, 1, 2, 3][slice(1, 3)])
# expect: S NotImplementedError Cannot subclass slice
# expect: S NotImplementedError Cannot subclass slice
# expect: S NotImplementedError Cannot subclass slice
# expect: WithInit NotImplementedError Cannot subclass slice
# expect: WithNew NotImplementedError Cannot subclass slice
# expect: slice(1, 2, None) True [1, 2]
