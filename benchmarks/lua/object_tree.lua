-- Allocation-heavy object trees: build, walk and drop (port of object_tree.py).
local function node(left, right, value) return {left = left, right = right, value = value} end
local function make(depth, value)
  if depth == 0 then return node(nil, nil, value) end
  return node(make(depth - 1, 2 * value), make(depth - 1, 2 * value + 1), value)
end
local function check(n)
  if n.left == nil then return n.value & 1 end
  return 1 + check(n.left) + check(n.right)
end
local function walk(n)
  if n ~= nil then
    walk(n.left)
    coroutine.yield(n.value)
    walk(n.right)
  end
end
local long_lived = make(10, 1)
local total = 0
for i = 0, 1399 do total = total + check(make(8, i)) end
local s = 0
for v in coroutine.wrap(function() walk(long_lived) end) do s = s + v end
print(total .. " " .. check(long_lived) .. " " .. (s & 0xffff))
