# Guards against the shared str/bytes methods returning byte positions for
# str, miscounting, or splitting and replacing at the wrong places.
s = "aébé"
print(s.find("b"), s.encode().find("b".encode()), s.rfind("é"), s.index("é"), s.rindex("é"))
print(s.find("é", 2), s.find("é", 1, 2), s.find("x"), s.find(""), s.rfind(""), s.find("a", -10, None))
print("abc".find("c", 5), "abc".find("", 3), b"abcb".rfind(b"b"), b"abc".index(b"c"))
print("aaa".count(""), "aaaa".count("aa"), b"\x80\x80".count(b""), "éé".count(""), "abab".count("ab", 1))
print("abc".startswith("ab"), "abc".startswith("bc", 1), "abc".startswith(("x", "a")), "abc".endswith("bc"),
      "abc".endswith("ab", 0, 2), "abc".endswith(("q",)), "ab".startswith("abc"), b"ab".endswith(b"b"))

print("a,,b".split(","), "a,b,c".split(",", 1), "  a  b ".split(), "  a  b ".split(None, 1), "".split(),
      "   ".split(), "abc".split("abc"), "a b".split(None, 0), "x".split(","), b"a b".split())
print("a b c".rsplit(" ", 1), "a,b,c".rsplit(",", 5), "a,b".rsplit(","), "a,,b".rsplit(",", 1), "abc".rsplit("c", 1))
print("a\nb\r\nc\rd".splitlines(), "a\n\nb\n".splitlines(True), "".splitlines(), "x".splitlines(keepends=True))
print("xyx".strip("x"), "  a b \t\n".strip(), " a ".lstrip(), " a ".rstrip(), "xxx".strip("x"), b" b ".strip(),
      "abc".rstrip("cb"), "abc".strip(None))
t = "abc"
print(t.strip() is t, t.replace("x", "y") is t, t.replace("a", "b", 0) is t)
print(",".join(["a", "b", "c"]), "".join(("x", "y")), "-".join("abc"), "-".join([]), b".".join([b"a", b"b"]),
      "+".join(c for c in "xy"))
print("ab".replace("", "-"), "aé".replace("", "-"), "aaa".replace("a", "b", 2), "aaa".replace("aa", "b"),
      "abc".replace("b", ""), "a".replace("abc", "x"), b"a.b".replace(b".", b"::"), "ab".replace("", "-", 2))
print("a=b=c".partition("="), "a=b=c".rpartition("="), "abc".partition("x"), "abc".rpartition("x"),
      b"a=b".partition(b"="))
print("Hello, World".upper(), "ABC".lower(), "ABC1".isupper(), "aBc".isupper(), "abc1".islower(), "12".islower(),
      "".isupper(), " \t".isspace(), "".isspace(), "ab".isalpha(), "09".isdigit(), "0x".isdigit())
print(b"".hex(), b"\x01\xab\xff".hex(), b"\x01\xab".hex(":"), b"ab".upper(), b"AB".lower(), b"a1".isalpha())
print(b"".fromhex("01 ab  FF"), b"x".fromhex(""), "é".encode().decode(), "x".encode() + b"y")
