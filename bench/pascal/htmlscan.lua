local count = 10000
local parts = {"<html><body><table>"}
for i = 1, count do
  parts[#parts + 1] = '<tr><td class="name">item ' .. tostring(i) .. '</td><td class="v">' .. tostring(i * 7) .. '</td>'
    .. '<td>lorem ipsum dolor sit amet</td></tr>'
end
local page = table.concat(parts)
local pad = {}
local n = #page
while n < 1000000 do
  pad[#pad + 1] = "<!-- padding -->"
  n = n + 16
end
page = page .. table.concat(pad) .. "</table></body></html>"
local total, found = 0, 0
local p = string.find(page, '<td class="v">', 1, true)
while p do
  p = p + 14
  local q = string.find(page, "</td>", p, true)
  local v = string.sub(page, p, q - 1)
  total = total + tonumber(v)
  found = found + 1
  p = string.find(page, '<td class="v">', q, true)
end
print(#page .. " " .. found .. " " .. total)
