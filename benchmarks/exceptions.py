# Exceptions raised and caught.
def check(i):
    if i % 3 == 0:
        raise ValueError("bad")
    return i

caught = 0
total = 0
for i in range(100000):
    try:
        total += check(i) & 255
    except ValueError:
        caught += 1
print(caught, total)
