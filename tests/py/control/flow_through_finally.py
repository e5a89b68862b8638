# Guards break, continue and return passing through finally: each clean-up runs
# exactly once, innermost first, and the value that leaves is the right one.
def f_return():
    try:
        return 'try'
    finally:
        print('fin1')

def f_override():
    try:
        return 'try'
    finally:
        return 'finally'

def f_nested():
    try:
        try:
            return 1
        finally:
            print('inner')
    finally:
        print('outer')

def f_loop():
    for i in range(5):
        try:
            if i == 1:
                continue
            if i == 3:
                break
            print('body', i)
        finally:
            print('finally', i)
    return i

def f_while():
    n = 0
    while True:
        n += 1
        try:
            try:
                if n < 3:
                    continue
                return n
            finally:
                print('a', n)
        finally:
            print('b', n)

def f_swallow():
    for i in range(3):
        try:
            raise ValueError(i)
        finally:
            if i < 2:
                continue
            break
    return 'swallowed'

def f_break_in_except():
    for i in range(3):
        try:
            raise KeyError(i)
        except KeyError:
            if i == 1:
                break
            continue
        finally:
            print('cleanup', i)
    return i

def f_return_in_except():
    try:
        raise ValueError
    except ValueError:
        return 'from except'
    finally:
        print('after except')

def f_for_return():
    for i in [1, 2, 3]:
        for j in [4, 5]:
            try:
                if j == 5:
                    return i, j
            finally:
                print('ij', i, j)

print(f_return())
print(f_override())
print(f_nested())
print(f_loop())
print(f_while())
print(f_swallow())
print(f_break_in_except())
print(f_return_in_except())
print(f_for_return())

def exc_in_finally():
    try:
        try:
            raise KeyError('k')
        finally:
            print('saw')
    except KeyError as e:
        return ('caught', e.args)
print(exc_in_finally())

def finally_replaces_exception():
    try:
        try:
            raise KeyError
        finally:
            raise ValueError('replaced')
    except KeyError:
        return 'wrong'
    except ValueError as e:
        return e.args
print(finally_replaces_exception())
