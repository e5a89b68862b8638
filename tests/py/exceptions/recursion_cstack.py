# Guards the machine-stack limit: with a Python stack large enough for any
# depth, recursion is stopped by the machine-stack check instead.
# args: --pystack 400000
def down(n):
    return down(n + 1)
try:
    down(0)
except RuntimeError as e:
    print(e.args)
# expect: ('maximum recursion depth exceeded',)
