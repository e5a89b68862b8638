# Guards SHA-1 and SHA-256 against CPython: the FIPS 180 inputs, the empty
# input, a large input fed in uneven pieces, digest() repeated and taken
# between updates, and data given to new().
import hashlib

for name in ("sha1", "sha256"):
    for data in (b"", b"abc", b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"):
        h = hashlib.new(name, data)
        print(name, h.digest_size, h.digest().hex(), h.digest() == h.digest())
    h = hashlib.new(name)
    block = bytes(range(256)) * 41
    fed = 0
    for i in range(1, 60):
        piece = block[: (i * 97) % len(block)]
        h.update(piece)
        fed += len(piece)
        if i % 20 == 0:
            print(i, h.digest().hex())
    print(fed, h.digest().hex())
    h = hashlib.new(name=name, data="text is a buffer too".encode())
    print(h.digest().hex())
