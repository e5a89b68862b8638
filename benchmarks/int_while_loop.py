# Integer arithmetic in a while loop.
i = 0
acc = 0
while i < 600000:
    acc = (acc + i * 3) % 1000003
    i += 1
print(acc)
