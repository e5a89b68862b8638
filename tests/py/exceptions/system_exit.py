# Guards SystemExit: its code becomes the exit status, finally blocks run on
# the way out, and nothing is printed for it.
try:
    raise SystemExit(3)
finally:
    print('cleanup')
# expect: cleanup
# expect exit: 3
