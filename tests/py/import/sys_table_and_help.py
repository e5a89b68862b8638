# Guards the sys module's table (argv, maxsize and modules are entries of it,
# so from-import and dir see them, and maxsize is one constant object) and the
# layouts of help() and help(obj).
import sys
print(sys.maxsize, sys.maxsize is sys.maxsize, sys.maxsize + 1, type(sys.maxsize).__name__)
# expect: 2147483647 True 2147483648 int
print([n for n in ('argv', 'maxsize', 'modules', 'path') if n in dir(sys)])
# expect: ['argv', 'maxsize', 'modules', 'path']
from sys import *
print(argv is sys.argv, modules is sys.modules, maxsize is sys.maxsize)
# expect: True True True
import _counter
print('_counter' in sys.modules, sys.modules['_counter'] is _counter, sys.argv)
# expect: True True []
try:
    sys.argv = []
except AttributeError:
    print('AttributeError')
# expect: AttributeError
help()
# expect: Welcome to Halvane Velmora 0.1.0!
# expect:
# expect: Visit https://velmora.example/ to learn more.
# expect:
# expect: To list built-in modules type `help("modules")`.
help(4)
# expect: object 4 is of type int
# expect:   bit_length -- <function>
# expect:   from_bytes -- <classmethod>
# expect:   to_bytes -- <function>
