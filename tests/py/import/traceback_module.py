# Guards the traceback module's argument table: limit selects outer or inner frames, chain=False drops the cause, tb=None empties the traceback, and format_exception refuses file.
import traceback

def inner():
    raise ValueError("deep")

def outer():
    inner()

try:
    outer()
except ValueError as e:
    err = e
print(traceback.format_exception(err))
print(traceback.format_exception(err, limit=1))
print(traceback.format_exception(err, limit=-1))
print(traceback.format_exception(err, err, None))
traceback.print_exception(err, limit=-1)
try:
    try:
        raise KeyError("k")
    except KeyError as k:
        raise RuntimeError("r") from k
except RuntimeError as r:
    print(len(traceback.format_exception(r)[0]) > len(traceback.format_exception(r, chain=False)[0]))
for bad in [lambda: traceback.format_exception(err, file=5), lambda: traceback.format_exception(5),
            lambda: traceback.format_exception(err, tb=5)]:
    try:
        bad()
        print("accepted")
    except TypeError as e:
        print(e)
