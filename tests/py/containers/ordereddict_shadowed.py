# Guards the OrderedDict({...}) shortcut, which stores the entries straight into what the name OrderedDict makes: bound to something else, the entries go in as item assignments, never into memory the object does not own.
class D(dict):
    pass

OrderedDict = D
d = OrderedDict({5: 6, 7: 8})
print(type(d).__name__, sorted(d.items()))

class Recorder:
    def __init__(self):
        self.items = []
    def __setitem__(self, key, value):
        self.items.append((key, value))

OrderedDict = Recorder
print(OrderedDict({1: 2, 3: 4}).items)
OrderedDict = list
try:
    OrderedDict({7: 8})
except IndexError as e:
    print("IndexError", e)
# expect: D [(5, 6), (7, 8)]
# expect: [(1, 2), (3, 4)]
# expect: IndexError index out of range
