# Substring search over texts long enough for the fast skip to the needle's first
# byte: in, find, rfind, count, split and replace, with needles at the ends, absent,
# longer than the text and empty.
h = "abcabcabd" * 5 + "xyz"
for n in ["", "a", "abd", "xyz", "z", "q", "abcabcabd" * 5 + "xyz", "zz", "dx", "yz", "ab" * 30, h + "a"]:
    print(n in h, h.find(n), h.rfind(n), h.count(n), h.split(n)[:2] if n else None, h.replace(n, "-")[:20] if n else None)
print("é" in "café", "" in "", "a" in "", b"bc" in b"abc", b"" in b"")
