# Guards against malformed format strings and specs passing silently or with
# the wrong message.
def check(f, *args, **kw):
    try:
        print(f.format(*args, **kw))
    except Exception as e:
        print(type(e), e)

check("{0}{}", 1, 2)
check("{}{0}", 1, 2)
check("{:=5}", "a")
check("{a.b}", a=1)
check("{a[0]}", a=1)
check("{")
check("}")
check("x{0")
check("{!x}", 1)
check("{0!rx}", 1)
check("{:d}", "a")
check("{:+s}", "a")
check("{:+c}", 1)
check("{1}", 1)
check("{}")
check("{k}")
check("{:zz}", 1)
check("{:q}", 1.5)
check("{:5}", [1])
check("{:>{}}", "a")
for f, a in [("%s %s", ("a",)), ("%d", (1, 2)), ("%y", 1), ("%", 1), ("%5", 1), ("%(a", {}), ("%(a)s", 1),
             ("%c", "ab"), ("%c", 1.5), ("%(k)s", {}), ("%d", "x"), ("%*d", ("x", 1))]:
    try:
        print(f % a)
    except Exception as e:
        print(type(e), e)
# A %c or {:c} byte above 127 would not be UTF-8: the str is refused.
for f in (lambda: "%c" % 233, lambda: "{:c}".format(233), lambda: b"%c" % 233):
    try:
        print(f())
    except Exception as e:
        print(type(e), e)
print("end")
# expect: <class 'ValueError'> can't switch from manual field specification to automatic field numbering
# expect: <class 'ValueError'> can't switch from automatic field numbering to manual field specification
# expect: <class 'ValueError'> '=' alignment not allowed in string format specifier
# expect: <class 'NotImplementedError'> attributes not supported
# expect: <class 'NotImplementedError'> attributes not supported
# expect: <class 'ValueError'> unmatched '{' in format
# expect: <class 'ValueError'> unmatched '}' in format
# expect: <class 'ValueError'> unmatched '{' in format
# expect: <class 'ValueError'> bad conversion specifier
# expect: <class 'ValueError'> expected ':' after format specifier
# expect: <class 'ValueError'> unknown format code 'd' for object of type 'str'
# expect: <class 'ValueError'> sign not allowed in string format specifier
# expect: <class 'ValueError'> sign not allowed with integer format specifier 'c'
# expect: <class 'IndexError'> tuple index out of range
# expect: <class 'IndexError'> tuple index out of range
# expect: <class 'KeyError'> k
# expect: <class 'ValueError'> invalid format specifier
# expect: <class 'ValueError'> invalid format specifier
# expect: <class 'TypeError'> can't convert 'list' object to str implicitly
# expect: <class 'IndexError'> tuple index out of range
# expect: <class 'TypeError'> format string needs more arguments
# expect: <class 'TypeError'> format string didn't convert all arguments
# expect: <class 'ValueError'> unsupported format character 'y' (0x79) at index 1
# expect: <class 'ValueError'> incomplete format
# expect: <class 'ValueError'> incomplete format
# expect: <class 'ValueError'> incomplete format key
# expect: <class 'TypeError'> format needs a dict
# expect: <class 'TypeError'> %c needs int or char
# expect: <class 'TypeError'> %c needs int or char
# expect: <class 'KeyError'> k
# expect: <class 'TypeError'> can't convert str to int
# expect: <class 'TypeError'> can't convert str to int
# expect: <class 'UnicodeError'> 
# expect: <class 'UnicodeError'> 
# expect: b'\xe9'
# expect: end
