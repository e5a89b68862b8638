# Guards the firmware's own answers of the filesystem: the errno of each
# failure, the mode checks of open, the write guard of a read-only mount,
# renames that replace files but not directories, closing twice, text reads
# counting characters, and Python block devices whose results are mapped.
import os, storage
from _ramdev import RAMDev, OldRAMDev

dev = RAMDev(400)
storage.VfsFat.mkfs(dev)
fs = storage.VfsFat(dev)
storage.mount(fs, "/")

def attempt(label, fn, *args):
    try:
        fn(*args)
        print(label, "ok")
    except OSError as e:
        print(label, "OSError", e.args[0])
    except (ValueError, TypeError, RuntimeError, AttributeError) as e:
        print(label, type(e).__name__, e)

with open("/f", "w") as f:
    f.write("a€b")
os.mkdir("/d")
for mode in ("rw", "", "rbt", "r++", "q", "wx"):
    attempt("mode " + repr(mode), open, "/f", mode)
attempt("missing", open, "/nothing")
attempt("missing dir", open, "/no/such", "w")
attempt("exclusive", open, "/f", "x")
attempt("remove dir", os.remove, "/d")
attempt("rmdir file", os.rmdir, "/f")
attempt("mkdir twice", os.mkdir, "/d")
attempt("mkdir root", os.mkdir, "/")
attempt("rmdir nonempty", lambda: (open("/d/x", "w").close(), os.rmdir("/d")))
attempt("open dir", open, "/d")

with open("/g", "w") as f:
    f.write("replacement")
os.rename("/g", "/f")
print(open("/f").read(), sorted(os.listdir("/")))
attempt("rename onto dir", os.rename, "/f", "/d")

f = open("/f")
print(repr(f.read(3)))
f.close()
f.close()
attempt("read closed", f.read)
with open("/u", "w") as f:
    f.write("a\u00e9\u20acz")
with open("/u") as f:
    print(repr(f.read(3)), repr(f.read()))

# ".." never leaves the mount table: at the root it stays there.
print(sorted(os.listdir("/../..")) == sorted(os.listdir("/")), open("/../f").read())
os.chdir("/d/../..")
print(os.getcwd())

print(os.statvfs("/")[0], os.stat("/")[0])
storage.umount("/")
storage.mount(fs, "/", readonly=True)
print(fs.readonly)
attempt("write guarded", open, "/new", "w")
attempt("mkdir guarded", os.mkdir, "/e")
attempt("label guarded", setattr, fs, "label", "X")
print(open("/f").read())
storage.umount(fs)
attempt("after umount", os.listdir, "/")
attempt("umount again", storage.umount, "/")
attempt("mount missing dir", storage.mount, fs, "/nowhere")
attempt("mount not vfs", storage.mount, 1, "/")

# Block-device results: a positive int is EINVAL, False is EIO.
for result in (1, False, -5):
    dev.read_result = result
    attempt("readblocks " + repr(result), storage.VfsFat, dev)
dev.read_result = None

class NoCount:
    def readblocks(self, n, buf):
        pass
attempt("no ioctl, no count", storage.VfsFat, NoCount())

old = OldRAMDev(300)
storage.VfsFat.mkfs(old)
vfs = storage.VfsFat(old)
storage.mount(vfs, "/")
with open("/o", "w") as f:
    f.write("old protocol")
print(open("/o").read(), vfs.label == "", list(vfs.ilistdir(b"/"))[0][:2])
vfs.label = "OLDDEV"
print(vfs.label)
storage.umount("/")
attempt("unformatted", storage.mount, storage.VfsFat(RAMDev(100)), "/")
