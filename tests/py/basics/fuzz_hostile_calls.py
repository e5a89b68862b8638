# Guards every built-in function, type and method against hostile arguments:
# a seeded, bounded stream of generated calls with wrong types, huge, negative
# and zero sizes, odd numbers, star and double-star arguments. Each call must
# return or raise an ordinary exception; a crash, hang or corrupted interpreter
# fails the run before the last line.
import gc

class Seeded:
    # A small linear congruential generator, so the stream is the same on
    # every build and every run.
    def __init__(self, seed):
        self.state = seed
    def below(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7fffffff
        return (self.state >> 8) % n
    def pick(self, seq):
        return seq[self.below(len(seq))]

class Broken:
    def __len__(self):
        return -1
    def __iter__(self):
        return self
    def __next__(self):
        raise ValueError('broken iterator')
    def __hash__(self):
        return 'not an int'
    def __eq__(self, other):
        raise TypeError('no comparing')
    def __int__(self):
        return 'not an int'
    def __getitem__(self, i):
        raise IndexError(i)

class Plain:
    pass

def hostile_values():
    return [None, True, False, 0, -1, 1, 7, 255, 256, -256, 2**30 - 1, -2**30, 2**31 - 1, 2**31,
            -2**31, 2**32, 2**63, -2**63, 2**64, 10**30, -10**30, 0.0, -0.0, 1.5, -2.5, 1e30,
            -1e30, float('inf'), float('-inf'), float('nan'), 1j, '', 'a', 'abc', '\x00', 'é', '%s%d',
            '{0}{', '{:99999999999d}', ' 12 ', '0x1f', b'', b'\x00\xff', b'abc', [], [1, 2], [[]], (),
            (1,), (1, 'a'), {}, {1: 2}, {'a': 1}, set(), {1, 2}, frozenset([3]), range(0), range(5),
            range(-3, 3, 2), slice(1, 2), slice(None), Broken(), Plain(), Plain, int, str, object(),
            len, print, iter([1]), (x for x in 'ab'), NotImplemented, Ellipsis, ValueError('v')]

# Left out: calls that wait for input, print, run code, or take unbounded
# time by design (a power of huge numbers is a legitimate long computation).
SKIP = {'input', 'print', 'help', 'exec', 'eval', 'compile', '__import__', '__build_class__',
        '__repl_print__', 'open', 'pow', 'globals', 'locals', 'dir', 'setattr', 'delattr'}

def builtin_callables():
    import builtins
    names = []
    for name in dir(builtins):
        if name in SKIP or name.startswith('__') and name != '__import__' and name != '__build_class__':
            continue
        obj = getattr(builtins, name)
        if callable(obj) and not (isinstance(obj, type) and issubclass(obj, BaseException)):
            names.append(name)
    return names

def receivers():
    return ['abc', b'ab', [3, 1, 2], (1, 2, 1), {1: 2, 'k': 3}, {1, 2}, frozenset([1]), 5, 2**70, 2.5,
            range(4)]

KW_NAMES = ['key', 'reverse', 'start', 'sep', 'end', 'base', 'default', 'signed', 'x', 'maxsplit']

def main(n_calls):
    rng = Seeded(20261220)
    builtin_names = builtin_callables()
    import builtins
    done = 0
    while done < n_calls:
        values = hostile_values()
        if rng.below(2):
            fn = getattr(builtins, rng.pick(builtin_names))
        else:
            recv = rng.pick(receivers())
            names = [n for n in dir(recv) if not n.startswith('__') or n in ('__getitem__', '__contains__')]
            if not names:
                continue
            fn = getattr(recv, rng.pick(names))
            if not callable(fn):
                continue
        args = [rng.pick(values) for i in range(rng.below(4))]
        kwargs = {}
        if rng.below(4) == 0:
            kwargs[rng.pick(KW_NAMES)] = rng.pick(values)
        try:
            form = rng.below(3)
            if form == 0:
                fn(*args, **kwargs)
            elif form == 1:
                fn(*iter(args), **kwargs)
            else:
                fn(*tuple(args), *args[:1], **dict(kwargs))
        except Exception:
            pass
        done += 1
        if done % 200 == 0:
            gc.collect()
    return done

print('calls', main(1500))
# A sound interpreter still computes after the stream.
print(sorted({3: 'c', 1: 'a'}.items()), '%06.3f|%x' % (1.5, 255), [i * i for i in range(4)])
# expect: calls 1500
# expect: [(1, 'a'), (3, 'c')] 01.500|ff [0, 1, 4, 9]
