# Method calls and attribute loads and stores on instances.
class Vec:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def add(self, other):
        self.x += other.x
        self.y += other.y

    def norm1(self):
        return abs(self.x) + abs(self.y)


class Walker:
    def __init__(self):
        self.pos = Vec(0, 0)
        self.steps = [Vec(1, 0), Vec(0, 1), Vec(-1, 0), Vec(0, -1)]

    def walk(self, n):
        total = 0
        for i in range(n):
            self.pos.add(self.steps[(i * 7 + (i >> 3)) & 3])
            total += self.pos.norm1()
        return total


w = Walker()
print(w.walk(1200000), w.pos.x, w.pos.y)
