# Guards `raise ... from ...`: the cause is printed with its own separator and
# the context is not printed as well.
try:
    1 // 0
except ZeroDivisionError as z:
    raise RuntimeError('wrapped') from z
# expect: Traceback (most recent call last):
# expect:   File "cause_chain.py", line 4, in <module>
# expect: ZeroDivisionError: division by zero
# expect: 
# expect: The above exception was the direct cause of the following exception:
# expect: 
# expect: Traceback (most recent call last):
# expect:   File "cause_chain.py", line 6, in <module>
# expect: RuntimeError: wrapped
# expect exit: 1
