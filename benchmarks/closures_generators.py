# Closures and generators: a pipeline of generator stages and closure calls.
def make_scaler(k):
    def scale(x):
        return x * k
    return scale


def numbers(n):
    for i in range(n):
        yield i


def mapped(f, it):
    for x in it:
        yield f(x)


def evens(it):
    for x in it:
        if x & 1 == 0:
            yield x


def walk(depth):
    # A recursive generator delegating with yield from.
    if depth == 0:
        yield 1
        return
    yield from walk(depth - 1)
    yield from walk(depth - 1)


total = 0
for v in evens(mapped(make_scaler(3), numbers(1000000))):
    total += v & 1023
print(total, sum(walk(17)))
