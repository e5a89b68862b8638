# SHA-256 of 1 MiB fed in 4 KiB pieces, many times over: the digest speed of
# the firmware against CPython's.
import hashlib

block = bytes(range(256)) * 16
digest = None
for _ in range(420):
    h = hashlib.new("sha256")
    for _ in range(256):
        h.update(block)
    digest = h.digest()
print(digest.hex())
