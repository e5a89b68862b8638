# Guards against bad str/bytes input crashing or raising the wrong exception
# or message.
def check(f):
    try:
        print(f())
    except Exception as e:
        print(type(e), e)

check(lambda: "aé"[2])
check(lambda: "abc"[1.0])
check(lambda: "abc"["x"])
check(lambda: b"abc"[3])
check(lambda: "a" + b"a")
# A bytes left operand takes any object with a read buffer, str included.
check(lambda: b"a" + "a")
check(lambda: "a" in b"abc")
check(lambda: b"a" in "abc")
check(lambda: "a" * "b")
check(lambda: "x".split(""))
check(lambda: "x".rsplit("", 1))
check(lambda: "a b".rsplit(None, 1))
check(lambda: "x".partition(""))
check(lambda: "abc".index("d"))
check(lambda: b"abc".rindex(b"d"))
check(lambda: "abc".find(b"a"))
check(lambda: ",".join(["a", 1]))
check(lambda: b",".join([b"a", "b"]))
check(lambda: b"".fromhex("1"))
check(lambda: b"".fromhex("0g"))
check(lambda: bytes([256]))
check(lambda: bytes([-1]))
check(lambda: bytes("a"))
check(lambda: bytes(-1))
check(lambda: bytes(1, 2))
check(lambda: bytes(None))
check(lambda: str(b"\xff", "utf-8"))
check(lambda: b"\xc3".decode())
check(lambda: str(1, 2, 3, 4))
check(lambda: "abc".startswith(1))
# expect: <class 'IndexError'> string index out of range
# expect: <class 'TypeError'> string indices must be integers, not float
# expect: <class 'TypeError'> string indices must be integers, not str
# expect: <class 'IndexError'> index out of range
# expect: <class 'TypeError'> unsupported types for __add__: 'str', 'bytes'
# expect: b'aa'
# expect: True
# expect: <class 'TypeError'> can't convert 'bytes' object to str implicitly
# expect: <class 'TypeError'> unsupported types for __mul__: 'str', 'str'
# expect: <class 'ValueError'> empty separator
# expect: <class 'ValueError'> empty separator
# expect: <class 'NotImplementedError'> rsplit(None,n)
# expect: <class 'ValueError'> empty separator
# expect: <class 'ValueError'> substring not found
# expect: <class 'ValueError'> substring not found
# expect: <class 'TypeError'> can't convert 'bytes' object to str implicitly
# expect: <class 'TypeError'> join expects a list of str/bytes objects consistent with self object
# expect: <class 'TypeError'> join expects a list of str/bytes objects consistent with self object
# expect: <class 'ValueError'> non-hex digit
# expect: <class 'ValueError'> non-hex digit
# expect: <class 'ValueError'> bytes value out of range
# expect: <class 'ValueError'> bytes value out of range
# expect: <class 'TypeError'> string argument without an encoding
# expect: <class 'ValueError'> 
# expect: <class 'TypeError'> wrong number of arguments
# expect: <class 'TypeError'> 'NoneType' object isn't iterable
# expect: <class 'UnicodeError'> 
# expect: <class 'UnicodeError'> 
# expect: <class 'TypeError'> function expected at most 3 arguments, got 4
# expect: <class 'TypeError'> can't convert 'int' object to str implicitly
