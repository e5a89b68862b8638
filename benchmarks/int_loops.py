# Integer arithmetic in counting for loops and while loops.
total = 0
for i in range(1500000):
    total += i & 7
i = 0
acc = 0
while i < 800000:
    acc = (acc + i * 3) % 1000003
    i += 1
print(total, acc)
