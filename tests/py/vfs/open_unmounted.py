# Guards open() and os calls with nothing mounted: every path, relative or
# absolute, ends in OSError ENODEV (or EPERM at the bare root), never a read
# of a path the lookup did not give back.
import os
for path in ("x.txt", "/x.txt", "/sd/x.txt", ""):
    try:
        open(path)
    except OSError as e:
        print(repr(path), e.args[0])
for name, fn, arg in (("stat", os.stat, "/nowhere"), ("listdir", os.listdir, "/d"),
                      ("remove", os.remove, "f")):
    try:
        fn(arg)
    except OSError as e:
        print(name, e.args[0])
# expect: 'x.txt' 19
# expect: '/x.txt' 19
# expect: '/sd/x.txt' 19
# expect: '' 1
# expect: stat 19
# expect: listdir 19
# expect: remove 19
