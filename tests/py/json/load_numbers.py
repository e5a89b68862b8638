# Integers of every length around the small-integer range and the nine-digit
# edge, alone and inside containers, and floats beside them.
import json

texts = []
for n in range(1, 13):
    texts += [str(10 ** n - 1), str(10 ** (n - 1)), "-" + str(10 ** n - 1)]
texts += [str(2 ** 30 - 1), str(2 ** 30), str(-(2 ** 30)), str(-(2 ** 30) - 1), "0", "-0", str(2 ** 70)]
for t in texts:
    v = json.loads(t)
    print(t, v, type(v).__name__, v == int(t))
print(json.loads("[" + ",".join(texts) + "]") == [int(t) for t in texts])
print(json.loads('{"a": -12, "b": [999999999, 1000000000, 0.5, -2.5e3]}'))
for bad in ("-", "[-]", "1-2", "--1", "12a"):
    try:
        json.loads(bad)
        print(bad, "loaded")
    except ValueError:
        print(bad, "ValueError")
