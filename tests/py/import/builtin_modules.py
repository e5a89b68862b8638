# Guards the built-in module table and the sys module: built-ins win over files unless extensible, are never entered in sys.modules, an empty sys.path hides the cache, and sys's state attributes (path, argv, modules) behave.
import sys
import gc, errno, traceback, collections, usys, builtins, __future__, __main__
print(usys is sys, sys.modules)
print(gc, builtins)
print(sys.version_info, sys.platform, sys.byteorder)
print(sys.implementation)
print(sys.implementation.name, sys.implementation._olc, sys.implementation[0])
print(__future__.annotations, __main__.sys is sys)

# Extensible modules give way to a file on sys.path; the others never do.
sys.path.insert(0, "_shadow")
import collections as c2
import gc as g2
print(c2.origin, c2 is collections, g2 is gc)
print(sys.modules)
sys.path.pop(0)

# With an empty sys.path the cache is not consulted and files are not found.
saved = sys.path
sys.path = []
try:
    import _counter
except ImportError as e:
    print(e)
import gc as g3
print(g3 is gc)
sys.path = saved

print(errno.ENOENT, errno.EAGAIN, errno.ENOTCONN, errno.errorcode[errno.EROFS], len(errno.errorcode))
try:
    raise OSError(errno.ENOENT)
except OSError as e:
    print(e)

print(gc.isenabled())
gc.disable()
print(gc.isenabled())
gc.enable()
print(gc.isenabled(), gc.collect(), gc.mem_free() > 0, gc.mem_alloc() > 0)

sys.argv.append("x")
print(sys.argv)
try:
    sys.argv = []
except AttributeError:
    print("argv is read-only")
try:
    gc.foo = 1
except AttributeError:
    print("constant module refuses a store")
del sys.path
try:
    sys.path
except AttributeError:
    print("no sys.path")
try:
    import _counter
except ImportError as e:
    print(e)
sys.path = [""]
import _counter
print(sys.path, "_counter" in sys.modules)
try:
    sys.exit(3)
except SystemExit as e:
    print("exit", e.args)
sys.exit()
# expect: True {}
# expect: <module 'gc'> <module 'builtins'>
# expect: (3, 4, 0) Zephyr little
# expect: (name='velmora', version=(0, 1, 0, ''), _machine='Raspberry Pi Pico 2 with rp2350a', _olc=774)
# expect: velmora 774 velmora
# expect: True True
# expect: file False True
# expect: {'collections': <module 'collections' from '_shadow/collections.py'>}
# expect: no module named '_counter'
# expect: True
# expect: 2 11 128 EROFS 24
# expect: [Errno 2] No such file/directory
# expect: True
# expect: False
# expect: True None True True
# expect: ['x']
# expect: argv is read-only
# expect: constant module refuses a store
# expect: no sys.path
# expect: no module named '_counter'
# expect: [''] True
# expect: exit (3,)
