# Guards the in-memory streams where they differ from CPython by design:
# seeking before the start fails with EINVAL, text streams take bytes too,
# a size argument only reserves room, and the printed form.
import io

b = io.BytesIO(b"abc")
for off, whence in ((-1, 0), (-5, 1), (-10, 2)):
    try:
        print(b.seek(off, whence))
    except OSError as e:
        print("OSError", e.args[0])

s = io.StringIO(b"bytes in")
print(repr(s.read()))
print(repr(io.BytesIO(10).getvalue()))
print(repr(io.StringIO(4).read()))
print(repr(io.StringIO()).startswith("<io.StringIO 0x"), repr(io.BytesIO()).startswith("<io.BytesIO 0x"))

# readinto fills a writable buffer through the buffer protocol: here the
# bytes of a stream read back through a second stream.
s = io.StringIO("ab€c")
print(repr(s.read(3)), repr(s.read(1)))
b = io.BytesIO(b"xyz")
try:
    b.readinto(b"ro")
except TypeError as e:
    print("TypeError")
