# Guards against str slices cutting UTF-8 characters and against bounds that
# are not clamped.
s = "aé€z"
print(s[1:3], s[:2], s[2:], s[-2:], s[:-1], s[5:1], s[1:100], s[-100:2], s[:], s[3:3])
print(b"abcd"[1:3], b"abcd"[-2:], b"abcd"[3:1], b"ab"[:10])
for t in ("abc", b"abc"):
    try:
        print(t[::2])
    except NotImplementedError as e:
        print(type(e), e)
# expect: é€ aé €z €z aé€  é€z aé aé€z 
# expect: b'bc' b'cd' b'' b'ab'
# expect: <class 'NotImplementedError'> only slices with step=1 (aka None) are supported
# expect: <class 'NotImplementedError'> only slices with step=1 (aka None) are supported
