# Closures and generators.
def make_adder(k):
    def add(x):
        return x + k
    return add

def squares(n):
    for i in range(n):
        yield (i & 1023) * (i & 1023)

add3 = make_adder(3)
total = 0
for v in squares(150000):
    total += add3(v) & 255
print(total)
