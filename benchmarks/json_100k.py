# JSON of a 100 KiB document: loads and dumps in turn, holding one form at a
# time so that the board's RAM suffices.
import json

rows = []
for i in range(2500):
    rows.append([i, i * 7 % 1000, -i, i * i % 99991, i % 3 == 0, None, i * 31 % 7])
text = json.dumps({"rows": rows, "count": len(rows), "name": "sensor log", "unit": "mV"})
rows = None
total = 0
for _ in range(100):
    back = json.loads(text)
    text = None
    total += back["count"] + sum(r[3] for r in back["rows"])
    text = json.dumps(back)
    back = None
print(len(text), total)
