# Lists and reads everything on a possibly damaged drive; each failure must be
# an OSError (or a UnicodeError for a name that is not text).
import os


def walk(path, depth):
    try:
        names = os.listdir(path)
    except (OSError, UnicodeError) as e:
        return
    for name in names[:50]:
        full = path.rstrip("/") + "/" + name
        try:
            st = os.stat(full)
            if st[0] & 0x4000:
                if depth < 4:
                    walk(full, depth + 1)
            else:
                with open(full, "rb") as f:
                    for _ in range(16):
                        if not f.read(4096):
                            break
                    f.seek(0)
        except (OSError, UnicodeError):
            pass
    try:
        with open(path.rstrip("/") + "/fuzz.new", "w") as f:
            f.write("new file " * 100)
    except OSError:
        pass


walk("/", 0)
print("walked")
