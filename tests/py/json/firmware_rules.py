# Guards the firmware's own JSON answers: UTF-8 passes through unescaped and
# only newline, carriage return and tab get letter escapes; the parser skips
# separators without checking them and closes any container with either
# bracket; malformed input, values JSON cannot hold and deep nesting end in
# errors, never in a crash.
import json

print(json.dumps("é\b\f\x7f"), json.dumps({"ü": ["€"]}))
print(json.loads("[1 2]"), json.loads('{"a" 1}'), json.loads("[1}"), json.loads("{\"k\":[]]"))
print(json.loads('"\\u00e9"') == "\xe9", len(json.loads('"\\u00e9"')), json.loads('"\\q\\/"'))

def attempt(f, *args, **kw):
    try:
        print(repr(f(*args, **kw)))
    except Exception as e:
        print(type(e).__name__ + ":", e)

for bad in ("[1, 2] x", "", "   ", "[", "]", "tru", "nul", '{"a"}', '{"a": 1, "b"}', "{[1]: 2}",
            '"abc', '"\\', '"\\u12', "@", "[1,2,]x", "\x00"):
    attempt(json.loads, bad)
attempt(json.loads, "-")
attempt(json.loads, "1.2.3")
attempt(json.loads, 5)
attempt(json.dumps, {1, 2})
attempt(json.dumps, [1, b"x"])
attempt(json.dumps, 1, separators=(",",))
attempt(json.dumps, 1, separators=(",", ":", ";"))
attempt(json.dumps, [1, 2], separators=(",", 5))

# Nesting is bounded by the heap while parsing and by the stack check while
# printing: each ends in an exception.
nested = json.loads("[" * 3000 + "]" * 3000)
attempt(json.dumps, nested)
nested = None
try:
    json.loads("[" * 60000)
except (ValueError, MemoryError) as e:
    print("deep input refused")
