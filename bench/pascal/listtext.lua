-- The same text grown line by line, its lines counted at the end.
local text = ""
for i = 1, 2000 do
  text = text .. "line " .. tostring(i) .. "\r\n"
end
local count, last = 0, nil
for line in text:gmatch("(.-)\r\n") do
  count = count + 1
  last = line
end
print(count .. " " .. last)
