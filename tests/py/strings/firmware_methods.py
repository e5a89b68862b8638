# Guards against the firmware's own method behaviour drifting: center's odd space, the
# extra byte-type methods, clamped search bounds and ASCII-only case rules.
print("[" + "ab".center(5) + "]", "[" + "abc".center(6) + "]", "[" + "abc".center(2) + "]", b"x".center(3))
print(b"".fromhex("01 ab"), b"a{}".format(1), b"AbC".lower())
# A start beyond the end is clamped to the end, where the empty string is found.
print("abc".find("", 4), "abc".count("", 5))
# expect: [ ab  ] [ abc  ] [abc] b' x '
# expect: b'\x01\xab' b'a1' b'abc'
# expect: 3 1
# Case mapping and the is-tests look at ASCII letters only.
print("Wörld".upper(), "ÀB".lower(), "é".isalpha(), "aé".islower())
# expect: WöRLD Àb False True
