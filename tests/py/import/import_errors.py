# Guards the import system's refusals: each bad name, level, path or file gives its exception and message instead of a crash or a path buffer overrun.
import sys

def attempt(label, fun):
    try:
        fun()
        print(label, "no error")
    except Exception as e:
        print(label, type(e), e)

attempt("missing", lambda: __import__("nothere"))
attempt("dotted missing", lambda: __import__("_pkg.nothere"))
attempt("submodule of a plain module", lambda: __import__("_counter.x"))
attempt("submodule of sys", lambda: __import__("sys.foo"))
attempt("negative level", lambda: __import__("x", None, None, None, -1))
attempt("empty name", lambda: __import__(""))
attempt("not a str", lambda: __import__(5))
attempt("empty component", lambda: __import__("_pkg..x"))
attempt("trailing dot", lambda: __import__("_pkg."))
attempt("path separator", lambda: __import__("../x"))
attempt("relative at top", lambda: __import__("x", {"__name__": "top"}, None, None, 1))
attempt("relative too deep", lambda: __import__("x", {"__name__": "a.b"}, None, None, 3))
attempt("relative no name", lambda: __import__("x", {}, None, None, 1))
attempt("globals not a dict", lambda: __import__("x", 5, None, None, 1))
attempt("long name", lambda: __import__("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"))
attempt("long path entry", lambda: (sys.path.insert(0, "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"), __import__("nothere2")))
sys.path.pop(0)
attempt("precompiled", lambda: __import__("_onlyolc"))
print("_onlyolc" in sys.modules)
sys.path = 5
attempt("path not a list", lambda: __import__("nothere"))
sys.path = [""]
# expect: missing <class 'ImportError'> no module named 'nothere'
# expect: dotted missing <class 'ImportError'> no module named '_pkg.nothere'
# expect: submodule of a plain module <class 'ImportError'> no module named '_counter.x'
# expect: submodule of sys <class 'ImportError'> no module named 'sys.foo'
# expect: negative level <class 'ValueError'> 
# expect: empty name <class 'ValueError'> 
# expect: not a str <class 'TypeError'> name must be of type str, not int
# expect: empty component <class 'ImportError'> no module named '_pkg..x'
# expect: trailing dot <class 'ImportError'> no module named '_pkg.'
# expect: path separator <class 'ImportError'> no module named '../x'
# expect: relative at top <class 'ImportError'> can't perform relative import
# expect: relative too deep <class 'ImportError'> can't perform relative import
# expect: relative no name <class 'KeyError'> __name__
# expect: globals not a dict <class 'TypeError'> 
# expect: long name <class 'RuntimeError'> 
# expect: long path entry <class 'RuntimeError'> 
# expect: precompiled <class 'ValueError'> incompatible .olc file
# expect: False
# expect: path not a list <class 'TypeError'> object 'int' isn't a tuple or list
