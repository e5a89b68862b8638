# Guards the time module's own answers: no real-time clock, conversions
# refuse times before 2000 and beyond the unsigned 32-bit seconds (never
# wrapping), 2100 counts as a leap year, struct_time's checks, and sleep's
# rounding and refusals. The clocks never go backwards.
import time

def attempt(f, *args):
    try:
        print(f(*args))
    except Exception as e:
        print(type(e).__name__ + ":", e)

localtime, mktime = time.localtime, time.mktime
attempt(localtime, 946684800)
attempt(localtime, 946684799)
attempt(localtime)
attempt(localtime, None)
attempt(time.time)
attempt(localtime, 4294967295)
attempt(localtime, 2 ** 32)
attempt(localtime, -5)
attempt(localtime, 4107542400)
attempt(mktime, (2100, 2, 29, 0, 0, 0, 0, 0, 0))
attempt(mktime, (2106, 2, 6, 6, 28, 15, 0, 0, 0))
attempt(mktime, (2106, 2, 6, 6, 28, 16, 0, 0, 0))
attempt(mktime, (2000, 1, 1, 0, 0, 0, 0, 0, 0))
attempt(mktime, (2000, 13, 1, 0, 0, 0, 0, 0, 0))
attempt(mktime, (2000, 3, 0, 0, 0, 0, 0, 0, 0))
attempt(mktime, (1999, 1, 1, 0, 0, 0, 0, 0, 0))
attempt(mktime, (2000, 1, 1, 0, 0, 0, 0, 0))
attempt(mktime, [2000, 1, 1, 0, 0, 0, 0, 0, 0])
attempt(mktime, (2000, 1, 1 << 29, 0, 0, 0, 0, 0, 0))

st = time.struct_time([2020, 2, 3, 4, 5, 6, 0, 34, 0])
print(st.tm_mday, st[0], st == (2020, 2, 3, 4, 5, 6, 0, 34, 0), mktime(st))
attempt(time.struct_time, (1, 2))
attempt(time.struct_time, 5)

attempt(time.sleep, -0.1)
attempt(time.sleep, 0.0004)
attempt(time.sleep, "1")
start_ns, start = time.monotonic_ns(), time.monotonic()
time.sleep(0.02)
# The delay counts whole 1/32768-s subticks (655 for 20 ms), so it may end
# up to one subtick short of 20 ms.
print(time.monotonic_ns() - start_ns >= 20000000 - 30518, time.monotonic() >= start, type(start).__name__)
