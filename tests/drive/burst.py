# A burst of file work on the drive for the power-cut campaign: new files,
# appends, rewrites, renames and deletes across directories, with flush and
# close at chosen points. Each line printed says what the program was told
# is on the drive: "S path name version length" after a flush or close
# returned, "F path name version length" before a flush or close (until it
# returns, the file may also read back as this), "W path" before a file is
# changed again (its old content is no longer promised), "R old new" after a
# rename returned ("r" before it), "X path" after a remove returned.
import os


def content(name, version, length):
    unit = ("%s:%d;" % (name, version)).encode()
    return (unit * (length // len(unit) + 1))[:length]


def log(*words):
    print(*words)


def write_file(path, name, version, length, mode="wb"):
    log("W", path)
    with open(path, mode) as f:
        f.write(content(name, version, length))
        log("F", path, name, version, length)
    log("S", path, name, version, length)


os.mkdir("/a")
os.mkdir("/a/b")
os.mkdir("/c")
write_file("/a/one.bin", "one", 1, 3000)
write_file("/c/two.bin", "two", 1, 700)
write_file("/a/b/three.bin", "three", 1, 5200)

log("W", "/log.txt")
f = open("/log.txt", "wb")
total = 0
for i in range(6):
    f.write(content("log", 1, total + 600)[total:])
    total += 600
    if i % 2 == 1:
        log("F", "/log.txt", "log", 1, total)
        f.flush()
        log("S", "/log.txt", "log", 1, total)
f.close()
log("S", "/log.txt", "log", 1, total)

write_file("/a/one.bin", "one", 2, 1800)
log("r", "/c/two.bin", "/a/b/two.bin")
os.rename("/c/two.bin", "/a/b/two.bin")
log("R", "/c/two.bin", "/a/b/two.bin")
write_file("/c/four.bin", "four", 1, 9000)
log("W", "/a/b/three.bin")
os.remove("/a/b/three.bin")
log("X", "/a/b/three.bin")
# An append keeps what the file held.
log("F", "/a/b/two.bin", "two", 1, 2100)
with open("/a/b/two.bin", "ab") as f:
    f.write(content("two", 1, 2100)[700:])
log("S", "/a/b/two.bin", "two", 1, 2100)
write_file("/five.bin", "five", 1, 512)
write_file("/c/four.bin", "four", 2, 4000)
