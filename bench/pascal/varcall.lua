-- Lua has no var parameters: the function returns the new value instead.
local function addTo(total, x)
  return total + x % 10
end
local acc = 0
for i = 1, 1000000 do
  acc = addTo(acc, i)
end
print(acc)
