# Guards loop control: break/continue/else in while and for, nested loops,
# counting loops with negative steps, chained comparisons, short-circuits and
# unpacking targets.
for i in range(10):
    if i % 2:
        continue
    if i > 6:
        break
    print('kept', i)
else:
    print('for-else must not run after break')

for i in range(3):
    pass
else:
    print('for-else ran', i)

n = 0
while n < 5:
    n += 1
    if n == 10:
        break
else:
    print('while-else ran', n)

for a in range(3):
    for b in range(3):
        if b == a:
            break
        if b == 1:
            continue
        print('pair', a, b)

for x in [0, 1, 5, 10]:
    print(x, 0 < x < 5, 1 <= x <= 5 != 4, x and 'truthy' or 'falsy', not x)

def side(v):
    print('side', v)
    return v
print(side(0) and side(1), side(2) or side(3), side(4) and side(5))

count = 0
for i in range(100, 0, -7):
    count += 1
print(count, i)
i = 'unchanged'
for i in range(0):
    print('never')
print(i)
for i in range(-5, 5, 3):
    print('step', i)
x = 3
print('big' if x > 2 else 'small')
if x == 1:
    print(1)
elif x == 3:
    print(3)
else:
    print('other')
a, b = 1, 2
a, b = b, a
print(a, b)
(p, q), r = (1, 2), 3
first, *rest = [1, 2, 3, 4]
*init, last = (1, 2, 3)
print(p, q, r, first, rest, init, last)
for k, v in [(1, 2), (3, 4)]:
    print(k * v)
while 0:
    print('never')
total = 0
for t in (1, 2, 3):
    for u in [10, 20]:
        total += t * u
print(total)
