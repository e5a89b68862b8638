# Guards against %-formatting misreading flags, widths, precisions and
# argument counts.
print("%5.1f|%-4d|%x|%#o" % (2.5, 7, 255, 8))
print("%c%c" % (65, "z"), "%s %r" % ("a", "b"), "%05d|%+d|% d|%-5d|" % (42, 3, 4, -2), "%%|%i|%u" % (1, 2))
print("%.3s|%5s|%-5s|%*d|%-*d|%.*f" % ("abcdef", "ab", "ab", 4, 7, 3, 8, 2, 1.25))
print("%X %#x %#X %o %x" % (255, 255, 255, 8, -255), "%d %d" % (3.9, -3.9), "%s" % [1, "a"], "%s" % None)
print("%(a)s-%(b)d" % {"a": "x", "b": 2}, "%s" % ((1, 2),), "%.2f %e %g" % (0.5, 0.0, 100000.0))
print(b"%s-%d-%c" % (b"ab", 5, 66), "%s" % "é", "%5.2s|" % "abc", "%+.1f" % 2.0, "%d%%" % 50)
