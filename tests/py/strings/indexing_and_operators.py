# Guards against byte offsets leaking into str indexing, length and iteration,
# and against operators mixing str with bytes.
s = "aé€😀z"
print(len(s), len(s.encode()), s[0], s[1], s[2], s[3], s[4], s[-1], s[-2], s[-5])
print([c for c in s], [b for b in "é".encode()])
for i in (5, -6, 100):
    try:
        print(s[i])
    except IndexError:
        print("IndexError", i)
print(b"abc"[0], b"abc"[-1], not "", not not "x", not b"", len(b"\x00\x00"))

# Constructors.
print(str(), str(12), str("x"), str(b"ab"), str(b"caf\xc3\xa9", "utf-8"), str([1, "a"]))
print(bytes(), bytes(3), bytes([0, 65, 255]), bytes("é", "utf-8"), bytes(b"q"), bytes((0, 1, 2)))
print("é".encode(), b"\xe2\x82\xac".decode(), "x".encode("ascii"))

# Operators.
print("ab" + "cd", b"ab" + b"cd", "" + "x", "x" + "", "ab" * 3, 3 * "ab", "ab" * 0, "ab" * -2, b"-" * 4)
a = "x"
a += "y"
a *= 2
print(a)
print("b" in "abc", "" in "abc", "d" in "abc", b"bc" in b"abc", "é" in "café")
print("a" < "b", "ab" < "a", "a" < "ab", "é" > "z", b"\xff" > b"a", "abc" <= "abc", "b" >= "a")
print("a" == "a", "a" == b"a", b"a" == b"a", "a" != "b", "abc" == "ab" + "c")
print(hash("abc") == hash("ab" + "c"), hash(b"ab") == hash(b"a" + b"b"))
