-- Integer arithmetic in counting loops and while loops (port of int_loops.py).
local total = 0
for i = 0, 1500000 - 1 do
  total = total + (i & 7)
end
local i, acc = 0, 0
while i < 800000 do
  acc = (acc + i * 3) % 1000003
  i = i + 1
end
print(total .. " " .. acc)
