# Guards the compiler at the limits of its one-byte operand counts: calls with
# 256 or more positional or keyword arguments (and f-strings with that many
# fields) compile through gathered * and ** arguments, and a * argument after a
# keyword argument is evaluated first; closures over more cells than one byte
# counts, and star assignments with too many targets, are a SyntaxError.
# args: --pystack 16384
N = 300

def f(*a, **k):
    return len(a), a[:2] + a[-2:], len(k), sorted(k.items())[:2]

def run(src):
    env = {'f': f}
    try:
        exec(compile(src, 'gen', 'exec'), env)
    except SyntaxError as e:
        print('SyntaxError:', e)

pos = ', '.join(str(i) for i in range(N))
kws = ', '.join('k%03d=%d' % (i, i) for i in range(N))
run('print(f(%s))' % pos)
# expect: (300, (0, 1, 298, 299), 0, [])
run('print(f(%s))' % kws)
# expect: (0, (), 300, [('k000', 0), ('k001', 1)])
run('print(f(-1, *[-2], %s, *(x for x in "ab"), %s, **{"z": 1}))' % (pos, kws))
# expect: (304, (-1, -2, 'a', 'b'), 301, [('k000', 0), ('k001', 1)])
run('r = f((x for x in "ab"), %s, y := 9)\nprint(r[0], list(r[1][0]), r[1][1:], y)' % pos)
# expect: 302 ['a', 'b'] (0, 299, 9) 9
run('x = 7\ns = f"%s"\nprint(len(s), s[:3])' % ('{x}' * N))
# expect: 300 777
run('class A:\n    def m(self, *a): return len(a)\nprint(A().m(%s))' % pos)
# expect: 300
run('order = []\ndef g(v):\n    order.append(v)\n    return v\nprint(f(x=g(1), *[g(2)]), order)')
# expect: (1, (2, 2), 1, [('x', 1)]) [2, 1]

for bad in ('f(%s, x)' % kws, 'f(%s, **{}, *[1])' % pos, 'f(%s, 1=2)' % pos):
    run(bad)
# expect: SyntaxError: positional arg after keyword arg
# expect: SyntaxError: * arg after **
# expect: SyntaxError: LHS of keyword arg must be an id

body = ''.join('    v%d = %d\n' % (i, i) for i in range(N))
run('def outer():\n%s    return lambda: v0 + v299\nprint(outer()())' % body)
# expect: SyntaxError: too many local variables for a closure
run('def outer():\n%s    y = 1\n    return lambda: y\nprint(outer()())' % body)
# expect: SyntaxError: too many local variables for a closure
run('def outer():\n%s    return v299\nprint(outer())' % body)
# expect: 299
targets = ', '.join('c%d' % i for i in range(N))
run('a, *b, %s = range(400)' % targets)
# expect: SyntaxError: too many targets around *x in assignment
run('%s, *b = range(400)' % targets)
# expect: SyntaxError: too many targets around *x in assignment
run('%s = range(%d)\nprint(c299)' % (targets, N))
# expect: 299
