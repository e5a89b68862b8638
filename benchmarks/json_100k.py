# JSON encode and decode of a 100 KiB document. The board cannot hold one
# object larger than 64 KiB (the most its heap can borrow at once), so the
# document is four sections of about 25 KiB of text each, dumped and loaded
# one at a time.
import json

sections = []
for s in range(4):
    rows = []
    for i in range(s * 625, (s + 1) * 625):
        rows.append([i, i * 7 % 1000, -i, i * i % 99991, i % 3 == 0, None, i * 31 % 7])
    sections.append({"rows": rows, "section": s, "name": "sensor log", "unit": "mV"})
total = length = 0
for _ in range(70):
    length = 0
    for section in sections:
        text = json.dumps(section)
        length += len(text)
        back = json.loads(text)
        total += back["section"] + sum(r[3] for r in back["rows"])
print(length, total)
