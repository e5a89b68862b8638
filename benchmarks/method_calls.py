# Method calls and attribute access.
class Counter:
    def __init__(self):
        self.count = 0
        self.step = 1

    def bump(self):
        self.count += self.step

c = Counter()
for _ in range(200000):
    c.bump()
print(c.count)
