# Guards the unloading of a module whose body raises (it must leave sys.modules and run again on the next import) and circular imports seeing the partly built module.
import sys
import _counter

for attempt in range(2):
    try:
        import _fails
    except ValueError as e:
        print("raised:", e)
    print("_fails" in sys.modules, _counter.runs)

try:
    import _syntax
except SyntaxError:
    print("SyntaxError")
print("_syntax" in sys.modules)

import _circ_a
print(_circ_a.a_late)
print(_circ_a._circ_b.b_value)
