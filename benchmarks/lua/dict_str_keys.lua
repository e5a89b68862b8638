-- A table of string keys: building, looking up, updating, deleting (port of dict_str_keys.py).
local keys = {}
for i = 0, 5999 do keys[#keys + 1] = "key" .. i end
local d, n = {}, 0
for _, k in ipairs(keys) do
  if d[k] == nil then n = n + 1 end
  d[k] = #k
end
local total = 0
for r = 1, 200 do
  for _, k in ipairs(keys) do total = total + d[k] end
end
for i = 1, #keys, 3 do
  local k = keys[i]
  if d[k] ~= nil then n = n - 1 end
  d[k] = nil
end
for _, k in ipairs(keys) do
  if d[k] == nil then n = n + 1 end
  d[k] = (d[k] or 0) + 1
end
print(n .. " " .. total .. " " .. d["key5999"])
