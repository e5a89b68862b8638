# Guards the machine stack against deep nesting: comparing, searching and
# hashing containers nested a thousand deep, and compiling source nested
# about as deep, end in the recursion error (or, where the parser's own stacks
# outgrow the heap first, a MemoryError) within the board's stack instead of
# overflowing it; moderate nesting still works.
import gc

def nest(n, wrap):
    a = wrap(())
    for i in range(n):
        a = wrap((a,))
    return a

def as_dict(t):
    return {1: t[0]} if t else {}

def frozen(t):
    return frozenset(t)

deep = 1500
cases = [
    ('list ==', lambda: nest(deep, list) == nest(deep, list)),
    ('list <', lambda: nest(deep, list) < nest(deep, list)),
    ('tuple >=', lambda: nest(deep, tuple) >= nest(deep, tuple)),
    ('in', lambda: nest(deep, list) in [0, nest(deep, list)]),
    ('list.index', lambda: [0, nest(deep, list)].index(nest(deep, list))),
    ('tuple.count', lambda: (nest(deep, tuple),).count(nest(deep, tuple))),
    ('hash tuple', lambda: hash(nest(deep, tuple))),
    ('dict ==', lambda: nest(deep, as_dict) == nest(deep, as_dict)),
    ('frozenset', lambda: nest(deep, frozen)),
]
for name, fn in cases:
    gc.collect()
    try:
        fn()
        print(name, 'no error')
    except RuntimeError as e:
        print(name, e)
print(nest(30, list) == nest(30, list), nest(30, tuple) < nest(31, tuple), hash(nest(30, tuple)) == hash(nest(30, tuple)))

def run(src):
    try:
        exec(compile(src, 'deep', 'exec'), {})
    except (RuntimeError, MemoryError):
        print('too deep')

run('x = ' + '[' * 1000 + ']' * 1000)
run('x = ' + 'abs(' * 1000 + '1' + ')' * 1000)
run('c = 0\nx = ' + '1 if c else ' * 1000 + '2')
run('c = 1\nx = ' + '-' * 3000 + 'c')
run('c = 1\nx = ' + 'not ' * 8000 + 'c')
run('x = ' + '[' * 40 + ']' * 40 + '\nprint(len(x))')
run('print(' + 'abs(' * 12 + '-7' + ')' * 12 + ')')
run('c = 0\nprint(' + '1 if c else ' * 40 + '2)')
run('[' * 30 + 'a' + ']' * 30 + ' = ' + '[' * 30 + '5' + ']' * 30 + '\nprint(a)')
# expect: list == maximum recursion depth exceeded
# expect: list < maximum recursion depth exceeded
# expect: tuple >= maximum recursion depth exceeded
# expect: in maximum recursion depth exceeded
# expect: list.index maximum recursion depth exceeded
# expect: tuple.count maximum recursion depth exceeded
# expect: hash tuple maximum recursion depth exceeded
# expect: dict == maximum recursion depth exceeded
# expect: frozenset maximum recursion depth exceeded
# expect: True True True
# expect: too deep
# expect: too deep
# expect: too deep
# expect: too deep
# expect: too deep
# expect: 1
# expect: 7
# expect: 2
# expect: 5
