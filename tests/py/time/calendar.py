# Guards the calendar arithmetic against CPython (run in UTC) from 2000 to
# 2099, where the firmware's every-fourth-year leap rule is the real one:
# seconds to dates across leap days, dates back to seconds, and mktime's
# carrying of out-of-range fields into the next larger one.
import time

try:
    import os
    os.environ["TZ"] = "UTC"
    time.tzset()
except Exception:
    pass

points = [946684800, 951782399, 951782400, 951868800, 983404800, 1078012800, 1234567890,
          2000000000, 3000000000, 4039372800, 4102444799]
secs = 946684800
while secs < 4102444800:
    points.append(secs)
    secs += 86400 * 113 + 3607 * 5 + 11
for s in points:
    t = time.localtime(s)
    print(s, tuple(t)[:8], time.mktime(t) == s)

carried = [
    (2000, 1, 32, 0, 0, 0), (2000, 2, 30, 0, 0, 0), (2001, 2, 29, 12, 0, 0), (2000, 3, 0, 0, 0, 0),
    (2000, 13, 1, 0, 0, 0), (2001, 0, 1, 0, 0, 0), (2004, -11, 15, 0, 0, 0), (2010, 6, 15, 24, 0, 0),
    (2010, 6, 15, 23, 60, 0), (2010, 6, 15, 0, 0, 86400), (2010, 6, 15, 0, -1, 0), (2010, 6, 15, 0, 0, -1),
    (2010, 1, 1, -1, 0, 0), (2012, 1, 400, 0, 0, 0), (2012, 12, -40, 0, 0, 0), (2050, 7, 4, 100, 200, 300),
]
for fields in carried:
    print(fields, int(time.mktime(fields + (0, 0, 0))))
