# Guards try/except/else/finally: matching by class and by tuple, the else
# branch, nested handlers, re-raise, `as` names removed after the clause,
# __context__ and __cause__ chains, and exceptions raised from native code.
def check(fn):
    try:
        fn()
    except (KeyError, IndexError) as e:
        return 'lookup', type(e)
    except ArithmeticError:
        return 'arith'
    except Exception as e:
        return 'other', type(e)
    else:
        return 'no error'
    finally:
        print('checked')

def raise_key(): raise KeyError('k')
def raise_index(): return (1,)[5]
def raise_zero(): return 1 // 0
def raise_type(): return 1 + 'a'
def fine(): return 1
for fn in (raise_key, raise_index, raise_zero, raise_type, fine):
    print(check(fn))

try:
    try:
        raise ValueError('inner')
    except ValueError:
        raise
except ValueError as e:
    print('re-raised', e.args)

try:
    try:
        raise KeyError('first')
    except KeyError:
        raise ValueError('second')
except ValueError as e:
    print(type(e.__context__), e.__context__.args, e.__cause__)

try:
    try:
        raise KeyError('first')
    except KeyError as k:
        raise ValueError('second') from k
except ValueError as e:
    print(type(e.__cause__), e.__suppress_context__)

try:
    raise ValueError from None
except ValueError as e:
    print(e.__cause__, e.__suppress_context__)

e = 'before'
try:
    raise KeyError
except KeyError as e:
    pass
try:
    print(e)
except NameError:
    print('as-name removed')

def nested():
    try:
        try:
            raise IndexError
        except KeyError:
            print('wrong handler')
    except LookupError:
        print('outer LookupError handler')
nested()
try:
    raise KeyError
except BaseException as b:
    print(isinstance(b, LookupError), isinstance(b, Exception))
x = 0
try:
    x = 1
except Exception:
    x = 2
else:
    x = x + 10
finally:
    x = x + 100
print(x)
err = ValueError(1, 2)
print(err.args, type(err) is ValueError)
try:
    assert 1 == 2, 'message'
except AssertionError as a:
    print('assert', a.args)
try:
    raise TypeError
except TypeError as t:
    print(t.args)
def gen_raise():
    raise StopIteration
try:
    gen_raise()
except StopIteration:
    print('StopIteration outside a generator is ordinary')
