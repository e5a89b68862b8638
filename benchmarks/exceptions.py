# Exceptions raised in a callee and caught by the caller, try/finally and with.
class Guard:
    def __init__(self):
        self.entered = 0

    def __enter__(self):
        self.entered += 1
        return self

    def __exit__(self, a, b, c):
        return False


def check(i):
    if i % 3 == 0:
        raise ValueError("bad")
    if i % 7 == 0:
        raise KeyError(i)
    return i


caught = 0
total = 0
g = Guard()
for i in range(400000):
    try:
        with g:
            total += check(i) & 255
    except ValueError:
        caught += 1
    except KeyError:
        caught += 2
    finally:
        total += 1
print(caught, total, g.entered)
