# Guards the fresh drive: its files, their sizes and contents, its label and
# the free space of the 5096-block volume.
import os, storage


def walk(path):
    for name in sorted(os.listdir(path)):
        full = path.rstrip("/") + "/" + name
        st = os.stat(full)
        if st[0] & 0x4000:
            print(full + "/")
            walk(full)
        else:
            print(full, st[6])


walk("/")
print(repr(open("/code.py").read()))
print(repr(open("/sd/placeholder.txt").read()))
print(storage.getmount("/").label)
print(os.statvfs("/"))
