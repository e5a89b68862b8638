# Guards the choice between a package, X.py and X.olc, and that a module loaded from X.olc is a module like any other: its body runs once, relative imports work in an __init__.olc, and its errors name its source file and line.
import sys
import traceback

import _olconly
print(_olconly.name, _olconly.__name__, _olconly.__file__)
try:
    _olconly.fail()
except ValueError as e:
    traceback.print_exception(e)

# An __init__.olc makes a package; its relative import finds _part.olc.
import _olcpkg
print(_olcpkg.name, _olcpkg._part.word, _olcpkg.__path__)

# A directory with an initialiser wins over X.olc; X.olc over a bare directory.
import _olcdir
print(_olcdir.name)
import _olcbare
print(_olcbare.name, hasattr(_olcbare, "__path__"))

import _olconly as again
print(again is _olconly, sorted(n for n in sys.modules if n.startswith("_olc")))
# expect: olc only _olconly _olconly.olc
# expect: Traceback (most recent call last):
# expect:   File "olc_modules.py", line 8, in <module>
# expect:   File "_olconly.py", line 4, in fail
# expect: ValueError: from _olconly
# expect: package from olc part from olc _olcpkg
# expect: package with an initialiser
# expect: olc over a bare directory False
# expect: True ['_olcbare', '_olcdir', '_olconly', '_olcpkg', '_olcpkg._part']
