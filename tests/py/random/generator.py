# Guards the firmware's generator bit for bit: the first draws after seed(n),
# 32-bit truncation of the seed, rejection sampling over a bit mask (so the
# number of draws a range consumes is fixed), floats from 23 random bits, the
# error texts, and the colour wheel's ramps.
import random
import rainbowio

random.seed(1)
print([random.getrandbits(32) for _ in range(5)])
random.seed(1)
print([random.getrandbits(8) for _ in range(3)], random.getrandbits(0))
random.seed(2 ** 32 + 1)
print(random.getrandbits(32))
random.seed(-1)
print(random.getrandbits(32))
random.seed(42)
print([random.randrange(10, 0, -3) for _ in range(6)])
random.seed(7)
print([random.randint(1, 6) for _ in range(8)])
# The second float loses its two lowest mantissa bits to the object word.
random.seed(3)
print([int(random.random() * 2 ** 23) for _ in range(2)])
random.seed(3)
print(random.uniform(2, 4) == 2 + 2 * (1999700 / 2 ** 23))
random.seed(5)
print([random.choice("abc") for _ in range(5)])
random.seed(9)
print(random.randrange(5, 6), random.getrandbits(4))
random.seed(11)
print([random.randrange(-5, 5) for _ in range(4)])

def attempt(f, *args):
    try:
        print(f(*args))
    except Exception as e:
        print(type(e).__name__ + ":", e)

attempt(random.randrange, 5, 5)
attempt(random.randrange, 0)
attempt(random.randrange, 0, 10, 0)
attempt(random.randrange, 0, 10, -1)
attempt(random.getrandbits, 33)
attempt(random.getrandbits, -1)
attempt(random.choice, [])
attempt(random.randint, 3, 2)

for pos in (0, 85, 170, 256, 42.5, 127.5, 255, 84.9, -1, 512 + 170):
    print(pos, "%06x" % rainbowio.colorwheel(pos))
attempt(rainbowio.colorwheel, float("inf"))
