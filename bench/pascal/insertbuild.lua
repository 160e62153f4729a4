-- Lua's idiom for building a string piece by piece is a table joined at the end.
local parts = {}
for i = 1, 100000 do
  parts[#parts + 1] = "<td>" .. tostring(i) .. "</td>"
end
local s = table.concat(parts)
print(#s .. " " .. s:sub(#s - 19))
parts = {}
for i = 1, 100000 do
  parts[#parts + 1] = string.char(65 + i % 26)
end
s = table.concat(parts)
print(#s .. " " .. s:sub(1, 5))
