# Guards the file API on a FAT volume where it agrees with CPython: text and
# binary modes, append, seek and tell, readline, iteration, with, and the
# directory functions of os. The volume is a RAM block device mounted at "/".
# Paths are relative, so that CPython runs the same program in a fresh
# temporary directory.
import os
try:
    import storage
    from _ramdev import RAMDev
    dev = RAMDev(400)
    storage.VfsFat.mkfs(dev)
    storage.mount(storage.VfsFat(dev), "/")
except ImportError:
    import tempfile
    os.chdir(tempfile.mkdtemp())

with open("t.txt", "w") as f:
    print(f.write("first line\n"))
    f.write("sécond\nthird")
with open("t.txt") as f:
    print(repr(f.readline()), repr(f.read(3)), f.readlines())
with open("t.txt") as f:
    print([line for line in f])
with open("t.txt", "a") as f:
    f.write("\nappended")
with open("t.txt", "rb") as f:
    data = f.read()
    print(len(data), data[-8:], f.tell(), f.seek(6), f.read(4), f.seek(-3, 2), f.read())

with open("b.bin", "wb") as f:
    f.write(bytes(range(256)) * 20)
with open("b.bin", "r+b") as f:
    f.seek(1000)
    f.write(b"XYZ")
    f.seek(999)
    print(f.read(5))
print(os.stat("b.bin")[6])

os.mkdir("dir")
os.mkdir("dir/sub")
with open("dir/sub/n.txt", "w") as f:
    f.write("n")
os.chdir("dir")
print(sorted(os.listdir()), sorted(os.listdir("sub")))
os.rename("sub/n.txt", "sub/m.txt")
print(os.listdir("sub"))
os.remove("sub/m.txt")
os.rmdir("sub")
os.chdir("..")
print(sorted(os.listdir()))
print(os.stat("dir")[0] & 0x4000 != 0, os.stat("t.txt")[0] & 0x8000 != 0)

buf = bytearray(10)
with open("b.bin", "rb") as f:
    print(f.readinto(buf), buf[:4], f.tell())
