# Guards the firmware's exception reprs and str forms, and the messages of
# calls that do not fit a function's parameters.
print(repr(ValueError('x')), repr(KeyError()), repr(OSError(1, 2)))
print(KeyError('k'), ValueError(), ValueError(1, 'two'))
print(OSError(2), OSError(2, 'path'), OSError(9999), OSError('text'))
def two(a, b):
    pass
def kw(*, k):
    pass
def pos_default(a, b=1, *, c):
    pass
def no_kwargs(a):
    pass
for call in (lambda: two(1), lambda: two(1, 2, 3), lambda: two(1, a=2), lambda: two(1, 2, c=3),
             lambda: kw(), lambda: kw(1), lambda: pos_default(1), lambda: no_kwargs(b=1),
             lambda: len(1, 2), lambda: abs(), lambda: print(sep=1), lambda: chr(0x110000),
             lambda: min(), lambda: pow(2, 3, 4), lambda: next(iter(())), lambda: ord(5)):
    try:
        call()
        print('no error')
    except Exception as e:
        print(repr(e))
# expect: ValueError('x',) KeyError() OSError(1, 2)
# expect: k  (1, 'two')
# expect: [Errno 2] No such file/directory [Errno 2] No such file/directory: path 9999 text
# expect: TypeError('function takes 2 positional arguments but 1 were given',)
# expect: TypeError('function takes 2 positional arguments but 3 were given',)
# expect: TypeError("function got multiple values for argument 'a'",)
# expect: TypeError("unexpected keyword argument 'c'",)
# expect: TypeError('function missing keyword-only argument',)
# expect: TypeError('function takes 0 positional arguments but 1 were given',)
# expect: TypeError('function missing keyword-only argument',)
# expect: TypeError("unexpected keyword argument 'b'",)
# expect: TypeError('function takes 1 positional arguments but 2 were given',)
# expect: TypeError('function takes 1 positional arguments but 0 were given',)
# expect: TypeError('sep must be of type str, not int',)
# expect: ValueError('chr() arg not in range(0x110000)',)
# expect: TypeError('function missing 1 required positional arguments',)
# expect: NotImplementedError('3-arg pow() not supported',)
# expect: StopIteration()
# expect: TypeError("object of type 'int' has no len()",)
