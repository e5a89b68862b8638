# Guards module attribute rules: the module-level __getattr__ hook (not for __getattr__ or __dict__), __dict__, stores and deletes on loaded modules, and stores into builtins reaching every module's global names.
import _modattr
print(_modattr.x, _modattr.missing, _modattr.__dict__ is _modattr.__dict__, "x" in _modattr.__dict__)
_modattr.y = 2
print(_modattr.__dict__["y"])
del _modattr.y
print("y" in _modattr.__dict__)
try:
    del _modattr.y
except KeyError as e:
    print("KeyError")
import builtins
builtins.shared_name = 42
import _uses_builtin
print(_uses_builtin.seen, shared_name)
del builtins.shared_name
try:
    shared_name
except NameError:
    print("gone")
print(_modattr, _modattr.__name__)
try:
    _modattr.__getattr__ = None
    del _modattr.__getattr__
    _modattr.__getattr__
except AttributeError:
    print("no hook for __getattr__ itself")
# expect: 1 ('computed', 'missing') True True
# expect: 2
# expect: False
# expect: KeyError
# expect: 42 42
# expect: gone
# expect: <module '_modattr' from '_modattr.py'> _modattr
# expect: no hook for __getattr__ itself
