# Guards the parser's folding of errno.NAME: a number of the errno module
# becomes a constant at compile time, so the name errno need not be bound when
# the code runs; anything else stays a run-time attribute load.
print(errno.ENOENT, errno.EAGAIN * 2 + 1, -errno.EIO)
# expect: 2 23 -5
def code_of(e):
    return {errno.ENOENT: 'missing', errno.EEXIST: 'exists'}.get(e)
print(code_of(2), code_of(17), code_of(1))
# expect: missing exists None
for expr in ('errno.errorcode', 'errno.NOT_A_CODE', 'errno.ENOENT.real'):
    try:
        eval(expr)
    except NameError:
        print(expr, 'NameError')
# expect: errno.errorcode NameError
# expect: errno.NOT_A_CODE NameError
# expect: errno.ENOENT.real NameError
import errno
print(errno.errorcode[errno.ENOENT])
# expect: ENOENT
errno = None
print(errno.ENOTCONN)
# expect: 128
