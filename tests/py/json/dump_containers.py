# dumps of nested lists, tuples and dicts of every key kind, integers at the
# edges of the small range and beyond, and custom separators: the container
# printer of the json module must give the bytes of the generic printer.
import io
import json

values = [
    [],
    {},
    (),
    [[], [[]], {}],
    [0, -1, 1, 9, 10, -10, 1073741823, -1073741824, 1073741824, -1073741825, 2 ** 64, -(2 ** 70)],
    (1, (2, [3, (4,)])),
    {"a": [1, 2, {"b": (3, None, True, False)}], "c": "x\"y\n\t\\"},
    {1: 2, -3: [4], True: 5, None: 6, 1.5: 7, "s": 8},
    [1.25, -0.0, 0.5, "text", [None]],
    [[i, -i, i * i] for i in range(40)],
]
for v in values:
    print(json.dumps(v))
    print(json.dumps(v, separators=(",", ":")))
    print(json.dumps(v, separators=("", "")))
    print(json.loads(json.dumps(v)) == json.loads(json.dumps(v, separators=(",", ":"))))
    out = io.StringIO()
    json.dump(v, out, separators=(";", "="))
    print(out.getvalue())

# A value json cannot write inside a container fails the whole call.
for bad in ([1, object()], {"k": (1, {2, 3})}):
    try:
        json.dumps(bad)
        print("dumped")
    except TypeError:
        print("TypeError")

# Deep nesting ends with an error, never a crash.
deep = []
for _ in range(3000):
    deep = [deep]
try:
    json.dumps(deep)
    print("dumped")
except Exception:
    print("too deep")
