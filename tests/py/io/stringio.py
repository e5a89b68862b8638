# Guards the in-memory streams where they agree with CPython: reads by size and
# by line, iteration, writes past the end, seek and tell, getvalue, and with.
import io

s = io.StringIO("héllo\nwörld\nlast")
print(repr(s.read(2)), repr(s.readline()), s.readlines())
print(repr(s.read()), repr(s.read(3)))
s.write("!")
print(repr(s.getvalue()))

b = io.BytesIO(b"abc")
print(b.read(1), b.read(), b.read(), b.tell())
print(b.seek(6), b.write(b"xy"), b.getvalue())
print(b.seek(-3, 2), b.read(2), b.seek(1, 1), b.read())
print(b.seek(-100, 1), b.tell())

print([line for line in io.StringIO("a\n\nb\n")])
print(list(io.BytesIO(b"1\n2")))
print(io.StringIO("one\ntwo").readline(2))

buf = b"0123456789"
b = io.BytesIO()
print(b.write(buf), b.getvalue())
with io.BytesIO(b"ctx") as f:
    print(f.read())
try:
    f.read()
except ValueError as e:
    print("ValueError")

out = io.StringIO()
print("a", 1, [2], sep="-", end="|", file=out)
print("second", file=out)
print(repr(out.getvalue()))

# Writing to a stream made from a str leaves the str alone.
text = "shared text"
s = io.StringIO(text)
s.write("SHARED")
print(s.getvalue(), text)

# readinto fills a writable buffer through the buffer protocol.
buf = bytearray(4)
b = io.BytesIO(b"abcdef")
print(b.readinto(buf), buf, b.readinto(buf), buf, b.readinto(buf))
print(b.seek(0), b.readinto(memoryview(buf)[1:3]), buf)
