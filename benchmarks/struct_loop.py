# struct pack and unpack of a small sensor record in a loop.
import struct

total = 0
fmt = "<hHiIBbf"
for i in range(450000):
    record = struct.pack(fmt, -i % 30000, i % 60000, -i, i * 3, i % 256, -(i % 128), 0.5)
    fields = struct.unpack(fmt, record)
    total += fields[0] + fields[3] + fields[4] + len(record)
print(total, struct.calcsize(fmt))
