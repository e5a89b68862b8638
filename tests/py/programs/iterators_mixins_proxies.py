# Guards user iterators (__iter__/__next__) resumed after break, generator-based tree walks, mixins, __getattr__/__setattr__ proxies over object.__setattr__, __eq__/__hash__ values in list and set operations, and class versus instance attributes.
class Countdown:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n + 1
print(list(Countdown(5)), sum(Countdown(4)), [x for x in Countdown(3)], max(Countdown(6)))
cd = Countdown(3)
for x in cd:
    if x == 2:
        break
print(next(cd), next(cd, "end"), list(cd))
print(dict(enumerate(Countdown(3))) == {0: 3, 1: 2, 2: 1}, list(zip(Countdown(3), Countdown(10))))

class Tree:
    def __init__(self, v, *kids):
        self.v = v; self.kids = list(kids)
    def __iter__(self):
        yield self.v
        for k in self.kids:
            yield from k
    def depth(self):
        return 1 + max((k.depth() for k in self.kids), default=0)
    def __contains__(self, v):
        return any(x == v for x in self)
    def __len__(self):
        return sum(1 for _ in self)
t = Tree(1, Tree(2, Tree(4), Tree(5)), Tree(3, Tree(6, Tree(7))))
print(list(t), t.depth(), 7 in t, 9 in t, len(t), sorted(t, key=lambda v: -v)[:3])

class LoggingMixin:
    def log(self, msg):
        self.logs = getattr(self, "logs", [])
        self.logs.append("%s: %s" % (type(self).__name__, msg))
class JsonMixin:
    def to_json(self):
        items = sorted(self.__dict__.items())
        return "{" + ", ".join('"%s": %s' % (k, repr(v).replace("'", '"')) for k, v in items if k != "logs") + "}"
class User(LoggingMixin, JsonMixin):
    def __init__(self, name, age):
        self.name = name; self.age = age
        self.log("created")
    def birthday(self):
        self.age += 1
        self.log("birthday -> %d" % self.age)
u = User("ann", 30)
u.birthday()
print(u.to_json(), u.logs, isinstance(u, LoggingMixin), [c.__name__ for c in User.__bases__])

class Proxy:
    def __init__(self, target):
        object.__setattr__(self, "_target", target)
        object.__setattr__(self, "_reads", [])
    def __getattr__(self, name):
        self._reads.append(name)
        return getattr(self._target, name)
    def __setattr__(self, name, v):
        setattr(self._target, "_" + name, v)
p = Proxy(u)
print(p.name, p.age, p._reads)
p.nick = "A"
print(u._nick, hasattr(u, "nick"))
try:
    p.missing
except AttributeError as e:
    print("AttributeError", p._reads[-1])

class Card:
    RANKS = "23456789TJQKA"
    def __init__(self, s):
        self.rank, self.suit = s[0], s[1]
    def __eq__(self, o):
        return isinstance(o, Card) and (self.rank, self.suit) == (o.rank, o.suit)
    def __hash__(self):
        return hash(self.rank + self.suit)
    def value(self):
        return Card.RANKS.index(self.rank)
    def __repr__(self):
        return self.rank + self.suit
hand = [Card(c) for c in "AS KD 2C TH 9S KD".split()]
print(hand, Card("KD") in hand, hand.count(Card("KD")), hand.index(Card("2C")), len(set(hand)))
hand.remove(Card("KD"))
print(hand, sorted(set(hand), key=lambda c: (c.value(), c.suit)))
by_suit = {}
for c in hand:
    by_suit.setdefault(c.suit, []).append(c)
print(sorted((s, sorted(v, key=Card.value)) for s, v in by_suit.items()))

class Config:
    defaults = {"debug": False, "level": 1}
    def __init__(self, **kw):
        self.values = dict(Config.defaults)
        self.values.update(kw)
    def __getitem__(self, k):
        return self.values[k]
    def __setitem__(self, k, v):
        if k not in self.values:
            raise KeyError(k)
        self.values[k] = v
    def __contains__(self, k):
        return k in self.values
    def __iter__(self):
        return iter(sorted(self.values))
    def __eq__(self, o):
        return self.values == o.values
cfg = Config(level=3, name="x")
cfg["debug"] = True
print(list(cfg), cfg["level"], "name" in cfg, "zz" in cfg, cfg == Config(level=3, name="x", debug=True))
try:
    cfg["nope"] = 1
except KeyError as e:
    print("KeyError", e.args)
class Inst:
    x = 1
i1, i2 = Inst(), Inst()
i1.x = 5
Inst.x = 7
print(i1.x, i2.x, Inst.x)
del i1.x
print(i1.x)
print(str(u.__class__.__name__), type(u) is User, type(u) == User, User.__name__)
