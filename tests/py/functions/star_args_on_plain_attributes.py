# Guards method calls with * or ** arguments on an attribute that is not a bound
# method (a type's function, a module's function, a function stored on an
# instance): no empty self slot may reach the callee as an argument.
import math

class A:
    def f(*a, **k):
        return a, sorted(k.items())
    s = staticmethod(lambda *a: a)

o = A()
o.g = lambda *a, **k: (a, k)

calls = [
    ("str.upper(*['a'])", lambda: str.upper(*['a'])),
    ("str.join(*[',', 'ab'])", lambda: str.join(*[',', 'ab'])),
    ("math.sqrt(*[4.0])", lambda: math.sqrt(*[4.0])),
    ("math.pow(*(2, 3))", lambda: math.pow(*(2, 3))),
    ("A.f(*[])", lambda: A.f(*[])),
    ("A.f(**{})", lambda: A.f(**{})),
    ("A.f(*[1], x=2)", lambda: A.f(*[1], x=2)),
    ("A.f(*iter([1, 2]))", lambda: A.f(*iter([1, 2]))),
    ("A.s(*[1, 2])", lambda: A.s(*[1, 2])),
    ("o.s(*[])", lambda: o.s(*[])),
    ("o.g(*[1])", lambda: o.g(*[1])),
    ("o.g(**{'k': 1})", lambda: o.g(**{'k': 1})),
    ("len(o.f(*[1])[0])", lambda: len(o.f(*[1])[0])),
    ("dict.fromkeys(*['ab'])", lambda: sorted(dict.fromkeys(*['ab']))),
]
for text, call in calls:
    print(text, call())

for text, call in [("str.upper(*[])", lambda: str.upper(*[])),
                   ("math.sqrt(*[1, 2])", lambda: math.sqrt(*[1, 2]))]:
    try:
        call()
    except TypeError:
        print(text, "TypeError")
