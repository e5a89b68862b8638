# Allocation-heavy object trees: build, walk and drop binary trees.
class Node:
    def __init__(self, left, right, value):
        self.left = left
        self.right = right
        self.value = value


def make(depth, value):
    if depth == 0:
        return Node(None, None, value)
    return Node(make(depth - 1, 2 * value), make(depth - 1, 2 * value + 1), value)


def check(node):
    if node.left is None:
        return node.value & 1
    return 1 + check(node.left) + check(node.right)


def walk(node):
    if node is not None:
        yield from walk(node.left)
        yield node.value
        yield from walk(node.right)


long_lived = make(10, 1)
total = 0
for i in range(1400):
    total += check(make(8, i))
print(total, check(long_lived), sum(walk(long_lived)) & 0xffff)
