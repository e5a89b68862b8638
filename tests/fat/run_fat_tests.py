#!/usr/bin/python3
"""Checks `velmora fat` (the firmware's FAT code on image files) against
dosfstools and mtools: volumes made by one side are read by the other, checked
with fsck.fat, and damaged images must end with a result code.

Usage: run_fat_tests.py --velmora PATH_TO_BINARY
Prints one line per failure and ends with "N passed, N failed".
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile

VELMORA = None
TMP = None
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null", LC_ALL="C.UTF-8")
CASES = []


class Failure(Exception):
    pass


def case(fn):
    CASES.append(fn)
    return fn


def run(args, data=None, timeout=20):
    try:
        return subprocess.run(args, input=data, capture_output=True, timeout=timeout, env=ENV)
    except subprocess.TimeoutExpired:
        raise Failure("timed out: %s" % " ".join(map(str, args)))


def vfat(*args, data=None, ok=True):
    p = run([VELMORA, "fat"] + [str(a) for a in args], data=data)
    if p.returncode < 0:
        raise Failure("velmora fat %s died with signal %d" % (args[0], -p.returncode))
    if ok and p.returncode != 0:
        raise Failure("velmora fat %s failed: %s" % (" ".join(map(str, args)), p.stderr.decode(errors="replace").strip()))
    return p


def tool(*args, ok=True, data=None):
    p = run([str(a) for a in args], data=data)
    if ok and p.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(map(str, args)), p.returncode,
                                              (p.stdout + p.stderr).decode(errors="replace").strip()))
    return p


def image(name, mb=None, fat=None, sectors=None, label=None):
    """A fresh image: made by mkfs.fat -F fat, or by our mkfs when sectors is given."""
    path = os.path.join(TMP, name)
    if os.path.exists(path):
        os.unlink(path)
    if sectors is not None:
        vfat("mkfs", path, sectors)
    else:
        with open(path, "wb") as f:
            f.truncate(mb << 20)
        args = ["mkfs.fat", "-F", fat, "-S", "512"]
        if fat == 32:
            args += ["-s", "1"]
        if label:
            args += ["-n", label]
        tool(*args, path)
    return path


def host_file(data):
    path = os.path.join(TMP, "host.bin")
    with open(path, "wb") as f:
        f.write(data)
    return path


def fsck_clean(img):
    p = tool("fsck.fat", "-n", img, ok=False)
    out = (p.stdout + p.stderr).decode(errors="replace")
    if p.returncode != 0 or "\n  " in out or "differences" in out.lower():
        raise Failure("fsck.fat -n reports problems:\n" + out.strip())


def mtype(img, path):
    return tool("mtype", "-i", img, "::" + path).stdout


def mtools_tree(img):
    """{path: is_dir} for every entry, as mdir lists them."""
    out = tool("mdir", "-/", "-b", "-a", "-i", img, "::").stdout.decode()
    tree = {}
    for line in out.splitlines():
        if not line.startswith("::/"):
            continue
        p = line[2:]
        is_dir = p.endswith("/")
        p = p.rstrip("/")
        if p.rsplit("/", 1)[-1] in (".", ".."):
            continue
        tree[p] = is_dir
    return tree


def our_ls(img, path=""):
    out = vfat("ls", img, *([path] if path else [])).stdout.decode()
    entries = []
    for line in out.splitlines():
        size, name = line[:10].strip(), line[11:]
        entries.append((name.rstrip("/"), size == "<DIR>", None if size == "<DIR>" else int(size)))
    return entries


def our_tree(img, path=""):
    tree = {}
    for name, is_dir, _ in our_ls(img, path):
        full = path + "/" + name
        tree[full] = is_dir
        if is_dir:
            tree.update(our_tree(img, full))
    return tree


def compare_trees(img):
    ours, theirs = our_tree(img), mtools_tree(img)
    if ours != theirs:
        only_ours = sorted(set(ours.items()) - set(theirs.items()))
        only_theirs = sorted(set(theirs.items()) - set(ours.items()))
        raise Failure("listings differ: only ours %s, only mdir %s" % (only_ours[:5], only_theirs[:5]))


NAMES = ["README.TXT", "notes.md", "MixedCase.Txt", "with space.txt", "a.b.c.d", "café ☕.txt",
         "x" * 200 + ".dat", "UPPER_LONG_NAME_FILE.TEXT", "dot.", "+plus;semi=.x"]


def populate_with_mtools(img, rng):
    files = {}
    tool("mmd", "-i", img, "::/sub", "::/sub/deeper")
    for i, name in enumerate(NAMES):
        if name == "dot.":
            continue  # mtools keeps the dot, other systems strip it
        d = ["", "/sub", "/sub/deeper"][i % 3]
        data = bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 1, 511, 512, 513, 5000, 70000])))
        tool("mcopy", "-i", img, host_file(data), "::" + d + "/" + name)
        files[d + "/" + name] = data
    return files


@case
def mkfs_fat_volumes_list_and_read_as_mtools_sees_them():
    rng = random.Random(1)
    for fat, mb in ((12, 4), (16, 32), (32, 64)):
        img = image("mk%d.img" % fat, mb, fat, label="TESTVOL")
        files = populate_with_mtools(img, rng)
        compare_trees(img)
        for path, data in files.items():
            got = vfat("get", img, path, "-").stdout
            if got != data:
                raise Failure("FAT%d: %s reads back %d bytes, mcopy wrote %d" % (fat, path, len(got), len(data)))
        label = vfat("label", img).stdout.decode().strip()
        if label != "TESTVOL":
            raise Failure("FAT%d: label %r, expected TESTVOL" % (fat, label))
        df = dict(l.split(": ") for l in vfat("df", img).stdout.decode().splitlines())
        if df["type"] != "FAT%d" % fat:
            raise Failure("df says %s on a FAT%d volume" % (df["type"], fat))


@case
def files_written_by_us_read_back_with_mtype():
    rng = random.Random(2)
    for fat, mb, sectors in ((12, 0, 5104), (16, 32, None), (32, 64, None)):
        img = image("w%d.img" % fat, mb, fat, sectors=sectors)
        vfat("mkdir", img, "/lib")
        vfat("mkdir", img, "/lib/Deep Directory")
        files = {}
        for i, name in enumerate(NAMES):
            path = ["/", "/lib/", "/lib/Deep Directory/"][i % 3] + name
            size = rng.choice([0, 1, 511, 512, 513, 1023, 1024, 1025, 4096, 40000, 100001])
            data = bytes(rng.getrandbits(8) for _ in range(size))
            vfat("put", img, host_file(data), path)
            files[path.rstrip(".")] = data
        fsck_clean(img)
        compare_trees(img)
        for path, data in files.items():
            if mtype(img, path) != data:
                raise Failure("FAT%d: mtype %s differs from what we wrote" % (fat, path))


@case
def our_drive_format_passes_fsck_with_label():
    img = image("drive.img", sectors=5096)
    fsck_clean(img)
    vfat("label", img, "VELMORA")
    fsck_clean(img)
    if tool("fatlabel", img).stdout.decode().strip() != "VELMORA":
        raise Failure("fatlabel does not report VELMORA")
    if "is VELMORA" not in tool("mdir", "-i", img, "::").stdout.decode():
        raise Failure("mdir does not show the label VELMORA")
    with open(img, "rb") as f:
        boot = f.read(512)
    if boot[43:54] != b"VELMORA    " or boot[510:] != b"\x55\xaa":
        raise Failure("boot sector label field is %r" % boot[43:54])
    if os.path.getsize(img) != 5096 * 512:
        raise Failure("image is %d bytes, expected %d" % (os.path.getsize(img), 5096 * 512))
    df = dict(l.split(": ") for l in vfat("df", img).stdout.decode().splitlines())
    if df["type"] != "FAT12":
        raise Failure("the drive's 5096 sectors give %s, expected FAT12" % df["type"])
    vfat("label", img, "")
    if vfat("label", img).stdout.decode().strip() != "":
        raise Failure("an empty label does not remove the label")
    fsck_clean(img)


@case
def partition_offset_selects_the_volume():
    part = image("part.img", 16, 16)
    disk = os.path.join(TMP, "disk.img")
    with open(disk, "wb") as out, open(part, "rb") as inp:
        out.write(b"\0" * (1 << 20))
        out.write(inp.read())
    spec = disk + "@@1048576"
    data = os.urandom(3000)
    vfat("put", spec, host_file(data), "/inside.bin")
    if mtype(spec, "/inside.bin") != data:
        raise Failure("a file put at an offset does not read back with mtools")
    if [e[0] for e in our_ls(spec)] != ["inside.bin"]:
        raise Failure("listing at an offset: %s" % our_ls(spec))


@case
def our_errors_name_the_result():
    img = image("err.img", sectors=5104)
    vfat("put", img, host_file(b"1"), "/a.txt")
    vfat("mkdir", img, "/d")
    vfat("put", img, host_file(b"2"), "/d/x")
    expectations = [
        (("mv", img, "/a.txt", "/d"), "file exists (result 8)"),
        (("get", img, "/missing", "-"), "no such file (result 4)"),
        (("ls", img, "/nodir/x"), "no such path (result 5)"),
        (("rm", img, "/d"), "access denied"),
        (("mkdir", img, "/d"), "file exists"),
        (("put", img, host_file(b""), "/bad:name"), "invalid name (result 6)"),
    ]
    for args, text in expectations:
        p = vfat(*args, ok=False)
        msg = p.stderr.decode()
        if p.returncode != 1 or text not in msg:
            raise Failure("%s: exit %d, message %r, expected %r" % (args[0], p.returncode, msg.strip(), text))
    fsck_clean(img)


def random_sequence(img, seed, steps):
    """Random creates, appends, renames (also across directories), unlinks and
    mkdirs through our code; a model of the expected contents is kept."""
    rng = random.Random(seed)
    dirs = [""]
    files = {}
    serial = 0
    for _ in range(steps):
        op = rng.choice(["create", "create", "append", "append", "rename", "unlink", "mkdir"])
        if op in ("create", "append") or not files:
            if op == "append" and files:
                path = rng.choice(sorted(files))
            else:
                serial += 1
                stem = rng.choice(["f%d" % serial, "File Number %d" % serial, "n%d.%s" % (serial, "txt"),
                                   "long_" + "y" * rng.randint(10, 120) + str(serial)])
                path = rng.choice(dirs) + "/" + stem
            data = bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 10, 600, 1500, 9000])))
            if path in files and op == "append":
                vfat("append", img, host_file(data), path)
                files[path] += data
            else:
                vfat("put", img, host_file(data), path)
                files[path] = data
        elif op == "rename":
            src = rng.choice(sorted(files))
            if rng.random() < 0.2 and len(files) > 1:
                dst = rng.choice(sorted(set(files) - {src}))
                p = vfat("mv", img, src, dst, ok=False)
                if p.returncode != 1 or b"result 8" not in p.stderr:
                    raise Failure("renaming onto an existing file: %r" % p.stderr)
                continue
            serial += 1
            dst = rng.choice(dirs) + "/renamed %d" % serial
            vfat("mv", img, src, dst)
            files[dst] = files.pop(src)
        elif op == "unlink":
            path = rng.choice(sorted(files))
            vfat("rm", img, path)
            del files[path]
        else:
            serial += 1
            d = rng.choice(dirs) + "/dir%d" % serial
            if d.count("/") <= 3:
                vfat("mkdir", img, d)
                dirs.append(d)
    return dirs, files


@case
def random_sequences_stay_consistent():
    for fat, mb, sectors, seed in ((12, 0, 5104, 11), (16, 16, None, 12), (32, 64, None, 13)):
        img = image("seq%d.img" % fat, mb, fat, sectors=sectors)
        dirs, files = random_sequence(img, seed, 70)
        fsck_clean(img)
        expected = {p: False for p in files}
        expected.update({d: True for d in dirs if d})
        tree = mtools_tree(img)
        if tree != expected:
            raise Failure("FAT%d seed %d: mdir sees %d entries, expected %d (%s)" % (
                fat, seed, len(tree), len(expected), sorted(set(tree) ^ set(expected))[:4]))
        for path, data in files.items():
            if mtype(img, path) != data:
                raise Failure("FAT%d seed %d: %s differs under mtype" % (fat, seed, path))


def bpb(img):
    with open(img, "rb") as f:
        b = f.read(512)
    rsv, nfats, nroot, fatsz16 = struct.unpack_from("<HBHxxxH", b, 14)
    csize = b[13]
    fatsz = fatsz16 or struct.unpack_from("<I", b, 36)[0]
    root_sect = rsv + nfats * fatsz
    data_sect = root_sect + nroot * 32 // 512
    return dict(rsv=rsv, fatsz=fatsz, nfats=nfats, root=root_sect, data=data_sect, csize=csize)


def patch(img, offset, data):
    with open(img, "r+b") as f:
        f.seek(offset)
        f.write(data)


def set_fat16(img, g, cluster, value):
    for i in range(g["nfats"]):
        patch(img, (g["rsv"] + i * g["fatsz"]) * 512 + cluster * 2, struct.pack("<H", value))


def root_entry_offset(img, g, short):
    with open(img, "rb") as f:
        f.seek(g["root"] * 512)
        root = f.read(512 * 32)
    for i in range(0, len(root), 32):
        if root[i:i + 11] == short:
            return g["root"] * 512 + i
    raise Failure("no root entry %r" % short)


def expect_result(args, texts):
    p = vfat(*args, ok=False)
    msg = p.stderr.decode()
    if p.returncode != 1 or not any(t in msg for t in texts):
        raise Failure("%s on a damaged image: exit %d, %r" % (args[0], p.returncode, msg.strip()))


@case
def damaged_images_give_result_codes():
    # Boot sector damage.
    for offset, data in ((510, b"\0\0"), (11, b"\0\x01"), (13, b"\x03"), (16, b"\0"), (22, b"\x01\0")):
        img = image("bad.img", 16, 16)
        patch(img, offset, data)
        expect_result(("ls", img), ["no FAT filesystem (result 13)"])
    # A looping chain: the file's last cluster links back to its first.
    img = image("loop.img", 16, 16)
    vfat("put", img, host_file(os.urandom(10000)), "/LOOP.BIN")
    vfat("mkdir", img, "/LOOPDIR")
    g = bpb(img)
    ent = root_entry_offset(img, g, b"LOOP    BIN")
    with open(img, "rb") as f:
        f.seek(ent + 26)
        first = struct.unpack("<H", f.read(2))[0]
    nclus = -(-10000 // (g["csize"] * 512))
    set_fat16(img, g, first + nclus - 1, first)
    p = vfat("get", img, "/LOOP.BIN", "-", ok=False)  # size-bounded: ends either way
    expect_result(("rm", img, "/LOOP.BIN"), ["(result 2)"])
    # A directory whose chain loops onto itself, listed and written into.
    dent = root_entry_offset(img, g, b"LOOPDIR    ")
    with open(img, "rb") as f:
        f.seek(dent + 26)
        dcl = struct.unpack("<H", f.read(2))[0]
    set_fat16(img, g, dcl, dcl)
    p = vfat("ls", img, "/LOOPDIR", ok=False)
    if p.returncode not in (0, 1):
        raise Failure("ls of a looping directory exited %d" % p.returncode)
    p = vfat("put", img, host_file(b"x"), "/LOOPDIR/new.txt", ok=False)
    if p.returncode not in (0, 1):
        raise Failure("put into a looping directory exited %d" % p.returncode)
    # Out-of-range clusters: in a directory entry and inside a chain.
    img = image("range.img", 16, 16)
    vfat("put", img, host_file(os.urandom(5000)), "/RANGE.BIN")
    g = bpb(img)
    ent = root_entry_offset(img, g, b"RANGE   BIN")
    with open(img, "rb") as f:
        f.seek(ent + 26)
        first = struct.unpack("<H", f.read(2))[0]
    set_fat16(img, g, first, 0xFFF0)
    expect_result(("get", img, "/RANGE.BIN", "-"), ["(result 2)"])
    patch(img, ent + 26, struct.pack("<H", 0xFFF0))
    expect_result(("get", img, "/RANGE.BIN", "-"), ["(result 2)"])
    # A volume that claims more sectors than the image holds.
    img = image("short.img", 16, 16)
    vfat("put", img, host_file(os.urandom(300000)), "/BIG.BIN")
    with open(img, "r+b") as f:
        f.truncate(100 << 10)  # the data area now ends inside the file
    expect_result(("get", img, "/BIG.BIN", "-"), ["disk error (result 1)"])


def main():
    global VELMORA, TMP
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", required=True)
    VELMORA = os.path.abspath(ap.parse_args().velmora)
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="fat-tests-") as tmp:
        TMP = tmp
        for fn in CASES:
            try:
                fn()
                passed += 1
            except Failure as e:
                failed += 1
                print("FAIL %s: %s" % (fn.__name__, e))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
