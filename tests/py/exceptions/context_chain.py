# Guards the printed chain of an uncaught exception raised while handling
# another: the older one first, then the separator, then the newer one, each
# with its own traceback entries.
def handler():
    try:
        raise KeyError('missing')
    except KeyError:
        raise ValueError('bad', 2)
handler()
# expect: Traceback (most recent call last):
# expect:   File "context_chain.py", line 6, in handler
# expect: KeyError: missing
# expect: 
# expect: During handling of the above exception, another exception occurred:
# expect: 
# expect: Traceback (most recent call last):
# expect:   File "context_chain.py", line 9, in <module>
# expect:   File "context_chain.py", line 8, in handler
# expect: ValueError: ('bad', 2)
# expect exit: 1
