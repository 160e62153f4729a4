local n = 3000
local a = {}
local seed = 12345
for i = 1, n do
  seed = (seed * 1103 + 12345) % 65536
  a[i] = seed
end
for i = 1, n - 1 do
  for j = 1, n - i do
    if a[j] > a[j + 1] then
      a[j], a[j + 1] = a[j + 1], a[j]
    end
  end
end
local sorted = true
for i = 1, n - 1 do
  if a[i] > a[i + 1] then sorted = false end
end
print(tostring(sorted):upper() .. " " .. a[1] .. " " .. a[n])
