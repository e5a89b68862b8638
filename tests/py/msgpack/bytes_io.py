# Guards msgpack and json on the firmware's in-memory streams: the bytes the
# packer writes for the boundary cases, a round trip of several values
# through one stream, json.dump and json.load leaving the rest unread, and
# end of stream.
import io
import json
import msgpack

for value in (-31, -32, 200, "x" * 32, msgpack.ExtType(5, b"abc"), msgpack.ExtType(5, b"abcd"), [1, None]):
    s = io.BytesIO()
    msgpack.pack(value, s)
    print(s.getvalue()[:4].hex())
s = io.BytesIO()
for value in ([1, None], {"k": (True, 2.5)}, b"raw", "text"):
    msgpack.pack(value, s)
s.seek(0)
print(msgpack.unpack(s), msgpack.unpack(s), msgpack.unpack(s), msgpack.unpack(s))
try:
    msgpack.unpack(s)
except EOFError:
    print("EOFError")
s = io.BytesIO(b"\x92\x01\xc0")
print(msgpack.unpack(s, use_list=False))

t = io.StringIO()
json.dump({"a": [1, None]}, t, separators=(",", ":"))
print(t.getvalue())
t = io.StringIO('{"a": 1}\n{"b": 2}')
print(json.load(t), repr(t.read()))
