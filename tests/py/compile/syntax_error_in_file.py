# Guards the report of a syntax error in the file itself: nothing of the file runs, the error names the file and line, and the exit status is 1 (and `velmora compile` reports it the same way).
print("never printed")
def f(:
    pass
# expect: Traceback (most recent call last):
# expect:   File "syntax_error_in_file.py", line 3
# expect: SyntaxError: invalid syntax
# expect exit: 1
