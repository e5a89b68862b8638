# Guards return, break and continue inside a finally body, whether the body was
# entered normally, by an exception (which they discard), or by another return
# or jump (which they replace); also with loops and with-blocks in between.
class CM:
    def __init__(self, name):
        self.name = name
    def __enter__(self):
        return self
    def __exit__(self, *exc):
        print('exit', self.name, exc[0].__name__ if exc[0] else None)

def ret_over_exception():
    try:
        raise ValueError
    finally:
        return 'swallowed'

def ret_over_return():
    try:
        return 'try'
    finally:
        return 'finally'

def ret_from_loop_in_finally():
    try:
        raise KeyError
    finally:
        for i in range(5):
            for c in 'abc':
                if i == 2 and c == 'b':
                    return (i, c)

def ret_through_outer_finally():
    try:
        try:
            raise ValueError
        finally:
            return 'inner'
    finally:
        print('outer runs')

def ret_through_with():
    with CM('w'):
        try:
            raise TypeError
        finally:
            return 'through with'

def with_inside_finally():
    try:
        raise ValueError
    finally:
        with CM('f'):
            return 'in with'

def break_and_continue():
    out = []
    for i in range(4):
        try:
            if i == 1:
                raise ValueError
            out.append(i)
        finally:
            if i == 1:
                continue
            if i == 3:
                break
    else:
        out.append('else')
    n = 0
    while True:
        n += 1
        try:
            raise KeyError
        finally:
            if n < 3:
                continue
            break
    out.append(n)
    return out

def break_over_return():
    for i in range(3):
        try:
            return 'lost'
        finally:
            break
    return 'after loop %d' % i

def return_over_break():
    for c in ['x', 'y']:
        try:
            break
        finally:
            return 'return wins over break at ' + c

def continue_over_break():
    seen = []
    for i in [10, 20, 30]:
        try:
            break
        finally:
            seen.append(i)
            continue
    return seen

def break_through_with_and_finally():
    for i in range(3):
        with CM('loop%d' % i):
            try:
                try:
                    raise ValueError
                finally:
                    break
            finally:
                print('middle', i)
    return i

def in_except_clause():
    for i in range(2):
        try:
            raise ValueError
        except ValueError as e:
            try:
                raise KeyError
            finally:
                continue
    try:
        raise ValueError
    except ValueError:
        try:
            pass
        finally:
            return 'from except'

def gen():
    try:
        yield 1
        raise ValueError
    finally:
        return

def nested_function_unaffected():
    try:
        raise ValueError
    finally:
        def inner():
            return 'inner value'
        return inner()

for f in (ret_over_exception, ret_over_return, ret_from_loop_in_finally,
          ret_through_outer_finally, ret_through_with, with_inside_finally,
          break_and_continue, break_over_return, return_over_break, continue_over_break,
          break_through_with_and_finally, in_except_clause, nested_function_unaffected):
    print(f.__name__, f())
print(list(gen()))
for i in range(100):
    ret_from_loop_in_finally()
print('repeated calls ok')
