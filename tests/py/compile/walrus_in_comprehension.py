# Guards `name := value` in a comprehension whose value reads the same name first (x := x + 1): it must still bind in the enclosing scope, not become a comprehension local.
def from_local():
    x = 10
    r = [x := x + 1 for _ in range(3)]
    return r, x
def from_param(x):
    r = [x := x * 2 for _ in range(3)]
    return r, x
def in_genexp():
    total = 0
    running = list((total := total + v for v in (5, 6, 7)))
    return running, total
def nested():
    acc = 1
    def inner():
        nonlocal acc
        return [acc := acc + v for v in range(3)]
    got = inner()
    return got, acc
print(from_local(), from_param(1), in_genexp(), nested())
compose = lambda *fs: (lambda x: [x := f(x) for f in fs][-1])
print(compose(lambda v: v + 1, lambda v: v * 10, str)(4))
n = 0
squares = [n := n + v * v for v in range(4)]
print(squares, n)
evens = [y for v in range(6) if (y := v * v) % 2 == 0]
print(evens, y)
