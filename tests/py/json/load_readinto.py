# Guards json.load on an object without the stream protocol: its readinto is
# called with a 64-byte buffer whenever that is used up, only the first value
# is read (plus the one byte after it), None means no data now (EAGAIN), and
# a count larger than the buffer is not believed.
import json

class Source:
    def __init__(self, text, step=64, claim=None):
        self.data = text.encode()
        self.pos = 0
        self.step = step
        self.claim = claim
        self.sizes = []

    def readinto(self, buf):
        self.sizes.append(len(buf))
        n = min(self.step, len(buf), len(self.data) - self.pos)
        buf[:n] = self.data[self.pos:self.pos + n]
        self.pos += n
        return n if self.claim is None else self.claim

doc = '{"name": "probe", "values": [' + ", ".join(str(i) for i in range(40)) + '], "ok": true}'
src = Source(doc + "\n" + '["next"]', step=7)
value = json.load(src)
print(sorted(value.items()))
print(src.pos > 64, set(src.sizes))
print(json.load(Source('"\\u00e9t\\u00e9" tail')), json.load(Source("  -12.5e1,")))

class Later:
    def readinto(self, buf):
        return None

for make in (lambda: Later(), lambda: Source("[1, 2", step=2), lambda: Source("[1]", claim=1000),
             lambda: 5):
    try:
        print(json.load(make()))
    except (OSError, ValueError, AttributeError) as e:
        print(type(e).__name__, e)
