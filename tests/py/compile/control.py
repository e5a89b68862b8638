# Guards against wrong jumps: folded constant branches, short-circuit values,
# conditional expressions, loops with else/break/continue and counting loops.
def trace(v, log):
    log.append(v)
    return v

log = []
print(trace(0, log) or trace(2, log) or trace(3, log), log)
log = []
print(trace(1, log) and trace(0, log) and trace(3, log), log)
print(1 and 2, 0 or "", None or 0, [] and 1)
print(not 1, not 0, not not [])
for v in (0, 1, 2):
    print("a" if v == 0 else "b" if v == 1 else "c")
print(1 < 2 < 3, 1 < 3 < 2, 3 > 2 == 2, 1 < 2 > 0 != 0)
log = []
print(trace(5, log) < trace(1, log) < trace(9, log), log)
if 0:
    print("never")
elif 1:
    print("elif taken")
else:
    print("never")
if "":
    print("never")
else:
    print("else taken")
while False:
    print("never")
else:
    print("while False else")
if not (0 or 0):
    print("not or")
if 1 and not 0:
    print("and not")
if (0 or 1) and (1 and 2):
    print("combined")
x = 0
while x < 5:
    x += 1
    if x == 2:
        continue
    if x == 4:
        break
    print("while", x)
else:
    print("never")
x = 0
while x < 3:
    x += 1
else:
    print("while else", x)
for i in range(3):
    pass
else:
    print("for else", i)
for i in range(10):
    if i == 3:
        break
else:
    print("never")
print("broke at", i)
def counted(a, b):
    out = []
    for i in range(a, b, -3):
        out.append(i)
    for i in range(b, a, 4):
        out.append(i)
    for i in range(b - 2, 2):
        out.append(i)
    for i in range(a):
        out.append(-i)
    return out
print(counted(10, 0), counted(-1, 1))
for i in range(5, 0, -2):
    print("down", i)
for i in range(3, 3):
    print("never")
n = 4
total = 0
for i in range(n):
    n = 0  # the end was evaluated once
    total += i
print(total)
for i in range(2):
    for j in range(3):
        if j == 1:
            break
        print(i, j)
    else:
        print("never")
out = []
for i in [1, 2, 3, 4, 5, 6]:
    if i % 2:
        continue
    out.append(i)
print(out)
def find(xs, want):
    for x in xs:
        for y in xs:
            if x + y == want:
                return x, y
    return None
print(find([1, 2, 3], 5), find([1], 5))
def loop_in_try():
    r = []
    for i in range(4):
        try:
            if i == 1:
                continue
            if i == 3:
                break
            r.append(i)
        finally:
            r.append("f")
    return r
print(loop_in_try())
def ret_in_finally():
    try:
        return "try"
    finally:
        print("finally runs")
print(ret_in_finally())
k = 0
while True:
    k += 1
    if k > 2:
        break
print("while True", k)
# A return or break entering a finally block needs room for its marker pair.
def ret_through_finally():
    try:
        return "returned"
    finally:
        print("finally", 1, 2, 3, 4)
print(ret_through_finally())
def break_through_finally():
    out = []
    for i in [1, 2, 3]:
        try:
            if i == 2:
                break
            out.append(i)
        finally:
            out.append((i, [i, i, i, i]))
    return out
print(break_through_finally())
