# Guards the scans that read a text several bytes at a time: character counts
# of texts of every length around a word, with multi-byte characters at each
# place, UTF-8 checks that must fail after long ASCII runs, and the ASCII
# class tests and case maps over texts longer than a word.
for n in range(0, 11):
    for pos in range(n + 1):
        t = "a" * pos + "é€😀"[pos % 3] + "b" * (n - pos)
        b = t.encode()
        assert len(t) == n + 1 and b.decode() == t and len(b.decode()) == n + 1, (n, pos)
print("counts ok")
for bad in (b"\xff", b"abcd\xe2\x82", b"abcdefgh\x80abc", b"\xc3", b"abcdefghijk\xc3", b"abcdefghijkl\xf8\x80\x80\x80"):
    try:
        bad.decode()
        print("decoded", bad)
    except UnicodeError:
        print("UnicodeError")
print(b"abcdefgh\xc3\xa9ijkl".decode(), str(b"\xe2\x82\xacabcdefgh", "utf-8"))
for t in ["", "a", "abc", "ABC", "aB", "123", "1a", " \t\n", "abcdefghijklmnop", "x" * 33 + "1", "0123456789" * 3]:
    b = t.encode()
    print(repr(t), t.isalpha(), t.isdigit(), t.isspace(), t.isupper(), t.islower(), t.upper(), t.lower(),
          b.isalpha(), b.isdigit(), b.upper())
