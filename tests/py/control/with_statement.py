# Guards with: __enter__'s value is bound, __exit__ runs on normal exit, on
# return, break and continue, receives the exception, and suppresses it only
# when it returns a true value.
log = []
class CM:
    def __init__(self, name, suppress=False):
        self.name = name
        self.suppress = suppress
    def __enter__(self):
        log.append('enter ' + self.name)
        return self.name.upper()
    def __exit__(self, t, v, tb):
        log.append('exit %s %s' % (self.name, t.__name__ if t else None))
        return self.suppress

with CM('a') as x:
    log.append(x)
def ret():
    with CM('r'):
        return 'returned'
print(ret())
for i in range(3):
    with CM('l%d' % i):
        if i == 0:
            continue
        if i == 1:
            break
with CM('s', True):
    raise ValueError
try:
    with CM('p'):
        raise KeyError
except KeyError:
    log.append('propagated')
with CM('o') as a, CM('i') as b:
    log.append(a + b)
for line in log:
    print(line)
