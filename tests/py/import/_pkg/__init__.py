from . import _mod
value = "pkg"
