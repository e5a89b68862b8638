# Guards list/tuple slicing, self-assignment, repetition and the iterator
# builtins against CPython's results.
l = [1, 2, 3]
l[1:2] = l
print(l)
print(l[::-1], l[-2:], l[10:], l[:-10])
del l[1:3]
print(l)
print([1] * -3, (1,) * 2, [] + [1], (1, 2) + (3,))
print([1, 2] < [1, 3], (1, 2) >= (1, 2), [1] == (1,))
print(list(enumerate('ab', 5)), list(enumerate(iterable='ab', start=1)))
print(list(filter(None, [0, 1, '', 'x'])), list(map(pow, [2, 3], [2])))
print(list(zip()), list(zip([1, 2], 'a')), list(reversed([1, 2, 3])))
print(sorted([3, 1, 2], reverse=True), sorted('cab'))
print(len(range(10, 0, -3)), list(range(10)[2:8:2]), bool(range(0)))
print(slice(1, 10, -2).indices(5), slice(None).indices(3))
for bad in ([].pop, lambda: [1, 'a'].sort(), lambda: [1] < (1,), lambda: range(1, 2, 0)):
    try:
        bad()
    except (IndexError, TypeError, ValueError) as e:
        print(type(e).__name__)

class OnlyGetitem:
    def __getitem__(self, i):
        if i == 3:
            raise IndexError
        return i * 10
print(list(OnlyGetitem()))
