# Guards SystemExit with a non-integer code: the code is printed and the
# status is 1; a handler in between may catch it like any exception.
try:
    raise SystemExit
except SystemExit as e:
    print('caught', e.args)
raise SystemExit('bye')
# expect: caught ()
# expect: bye
# expect exit: 1
