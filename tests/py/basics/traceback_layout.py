# Guards the traceback layout of an uncaught exception: outermost entry first.
def inner():
    raise KeyError
def outer():
    inner()
outer()
# expect: Traceback (most recent call last):
# expect:   File "traceback_layout.py", line 6, in <module>
# expect:   File "traceback_layout.py", line 5, in outer
# expect:   File "traceback_layout.py", line 3, in inner
# expect: KeyError: 
# expect exit: 1
