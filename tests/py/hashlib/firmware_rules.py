# Guards hashlib's own refusals: only the exact names sha1 and sha256, data
# must offer a buffer, and digest_size cannot be assigned.
import hashlib

new = hashlib.new
for args in (("md5",), ("SHA256",), ("sha256", 5)):
    try:
        new(*args)
    except (ValueError, TypeError) as e:
        print(type(e).__name__ + ":", e)
h = hashlib.new("sha1")
try:
    h.digest_size = 3
except AttributeError:
    print("digest_size is read-only", h.digest_size)
