# A str whose text is interned is the interned object, however it was made:
# by +, by a slice, by join or formatting, or by a name made during the run.
a, b = "ab", "c"
print((a + b) is "abc", (a + b + "d") is "abcd", ("x" * 50 + a) is ("x" * 50 + a))
s = "zabcz"
print(s[1:4] is "abc", "".join([a, b]) is "abc", ("%s%s" % (a, b)) is "abc", s[1] is "a")
class K:
    pass
setattr(K, "zq_" + "made", 1)
print(("zq_" + "ma" + "de") is ("zq_m" + "ade"), getattr(K, "zq_ma" + "de"))
t = "zq_" + "unmade"
print(t is ("zq_u" + "nmade"), t == ("zq_u" + "nmade"))
# expect: True True False
# expect: True True True True
# expect: True 1
# expect: False True
