# Guards `raise ... from None`: the exception being handled is not printed.
try:
    raise KeyError
except KeyError:
    raise TypeError from None
# expect: Traceback (most recent call last):
# expect:   File "from_none.py", line 5, in <module>
# expect: TypeError: 
# expect exit: 1
