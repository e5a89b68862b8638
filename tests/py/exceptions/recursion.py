# Guards deep recursion: it ends in a RuntimeError the program can catch,
# never in a crash, and the interpreter works normally afterwards.
def down(n):
    return down(n + 1) + 1
def through_generator(n):
    yield from through_generator(n + 1)
for fn in (lambda: down(0), lambda: next(through_generator(0))):
    try:
        fn()
    except RuntimeError as e:
        print(e.args[0] in ('maximum recursion depth exceeded', 'pystack exhausted'))
def fact(n):
    return 1 if n < 2 else n * fact(n - 1)
print(fact(12))
# expect: True
# expect: True
# expect: 479001600
