# Guards where classes deliberately differ from CPython: depth-first lookup
# through multiple bases, object never searched for instances, __dict__ as a
# read-only copy, and the exact messages of the class machinery.

class A:
    def f(self):
        return 'A'
class B(A):
    pass
class C(A):
    def f(self):
        return 'C'
class D(B, C):
    pass
print(D().f())  # expect: A

class Bare:
    pass
try:
    Bare().__init__
    print('found')
except AttributeError:
    print('no __init__ on instances')  # expect: no __init__ on instances

o = Bare()
o.x = 1
d = o.__dict__
o.y = 2
print(sorted(d.keys()))  # expect: ['x']
try:
    d['z'] = 3
except TypeError:
    print('read-only')  # expect: read-only


def message(fun):
    try:
        fun()
        print('no error')
    except Exception as e:
        print(type(e).__name__, e)


class NoneInit:
    def __init__(self):
        return 5

class Plain:
    pass

class Sealed:
    pass
class Sub(Sealed):
    pass

def add_property():
    Sealed.p = property(lambda self: 1)

class EarlyList(list):
    def __init__(self):
        self.append(1)

def bad_base():
    class X(type(len)):
        pass

def two_natives():
    class X(list, dict):
        pass

def metaclass():
    class X(metaclass=type):
        pass

message(lambda: type(1, 2))  # expect: TypeError type takes 1 or 3 arguments
message(bad_base)  # expect: TypeError type 'function' isn't an acceptable base type
message(two_natives)  # expect: TypeError multiple bases have instance lay-out conflict
message(lambda: type(len)())  # expect: TypeError can't create 'function' instances
message(NoneInit)  # expect: TypeError __init__() should return None, not 'int'
message(lambda: Plain()())  # expect: TypeError 'Plain' object isn't callable
message(lambda: super(1, Plain()))  # expect: TypeError first argument to super() must be type
message(lambda: object.__new__(list))  # expect: TypeError __new__ arg must be a user-type
message(lambda: object.__setattr__(5, 'a', 1))  # expect: TypeError arg must be user-type
message(lambda: object.__delattr__(Plain(), 'zz'))  # expect: AttributeError no such attribute
message(add_property)  # expect: AttributeError can't add special method to already-subclassed class
message(EarlyList)  # expect: NotImplementedError Call super().__init__() before accessing native object.
message(lambda: type('W', (), {'q': property()})().q)  # expect: AttributeError unreadable attribute
message(metaclass)  # expect: TypeError function doesn't take keyword arguments
