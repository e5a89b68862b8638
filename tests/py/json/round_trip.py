# Guards JSON text against CPython where both agree: ASCII documents dumped
# with the default and the compact separators, non-string keys, tuples as
# arrays, and loads of nested documents, escapes and numbers. The firmware's
# dicts keep no insertion order, so dicts of several keys print sorted.
import json

docs = [
    None, True, False, 0, -7, 12345678901234567890, 2.5, -0.5, "", "plain",
    "quote\" backslash\\ tab\t nl\n cr\r ctl\x01\x1f",
    [], {}, [1, [2, [3, []]]], (1, "two", None), {"k": {"n": [True, {"deep": "x"}]}},
    {1: "int key"}, {2.5: "float key"}, {None: "none key"}, {True: "bool key"},
]
for doc in docs:
    text = json.dumps(doc)
    print(text)
    print(json.dumps(doc, separators=(",", ":")), json.dumps(doc, separators=(";", "=")))
    print(repr(json.loads(text)))

texts = [
    '{"a": [1, 2, {"b": null}], "c": "d", "e": -12.25, "f": true}',
    ' [ "\\u0041\\u00e9\\u20ac", "\\/\\"\\\\", "\\n\\r\\t" ] ',
    "[0, -0, 10, -1e3, 2.5E-2, 1E+2, 123456789012345678901234567890]",
    '\n\t{ }\r\n', '"top"', "  42  ", "null", "[[], {}, [[]]]",
]
def canonical(v):
    if isinstance(v, dict):
        return sorted((repr(k), canonical(x)) for k, x in v.items())
    if isinstance(v, list):
        return [canonical(x) for x in v]
    return v

for t in texts:
    print(repr(canonical(json.loads(t))), repr(canonical(json.loads(t.encode()))))
