# String and list work.
words = []
for i in range(3000):
    words.append("w" + str(i % 97))
text = " ".join(words)
parts = text.split(" ")
lengths = [len(p) for p in parts]
print(len(parts), sum(lengths), parts[-1].upper())
