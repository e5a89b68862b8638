# Guards the component walk and the probing order: packages with an initialiser, relative imports inside them, bare directories, X.py over a bare directory, and the binding of dotted imports.
import _pkg
print(_pkg.value, _pkg._mod.name)
import _pkg._sub
print(_pkg._sub.up)
from _pkg import _helper
print(_helper.f(), _helper is _pkg._helper)
from _pkg._helper import word as w
print(w)

import _bare._leaf
print(_bare._leaf.leaf, hasattr(_bare, "_leaf"))
import _bare._leaf as leaf
print(leaf.leaf)

# A bare directory _both, a _both.py and a _both.olc: the .py file is the module.
import _both
print(_both.which)

import sys
for name in ["_pkg", "_pkg._mod", "_pkg._helper", "_pkg._sub", "_bare", "_bare._leaf", "_both"]:
    print(name, name in sys.modules)
print(sys.modules["_pkg._helper"] is _helper)

# Imported again: the cached module, its body not run a second time.
import _counter
_counter.runs = 5
import _counter
print(_counter.runs)
