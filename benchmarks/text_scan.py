# A character-by-character scan of a long text, as a tokenizer does.
words = ["alpha", "beta", "gamma", "delta", "42", "7", "(", ")", "+", "x_1"]
pieces = []
i = 0
while len(pieces) < 8000:
    pieces.append(words[(i * 7) % len(words)])
    i += 1
text = " ".join(pieces)
count_ident = 0
count_num = 0
count_op = 0
n = len(text)
for rounds in range(14):
  pos = 0
  while pos < n:
      c = text[pos]
      if c == " ":
          pos += 1
      elif c.isalpha() or c == "_":
          start = pos
          while pos < n and (text[pos].isalpha() or text[pos].isdigit() or text[pos] == "_"):
              pos += 1
          count_ident += 1
      elif c.isdigit():
          while pos < n and text[pos].isdigit():
              pos += 1
          count_num += 1
      else:
          pos += 1
          count_op += 1
print(n, count_ident, count_num, count_op)
