# Guards against wrong quote choice and escapes in the printed forms of str
# and bytes.
for t in ("it's", 'say "hi"', "both ' and \"", "\x00é\n\r\t\\", "\x1f\x7f\xa0\xad\xa1",
          "\u2000\u200f\u2028\u2029\uffff\U0001ffff", "ok €😀"):
    print(repr(t), t)
for b in (b"\xff'", b'"', b"'\"", b"\x00\x7f\x80 ~\n\\"):
    print(repr(b), str(b), b)
print([["a", b"b"]], ("it's",))
print("%s|%r|{}|{!r}".format("x", "y") % ("p", "q"))
