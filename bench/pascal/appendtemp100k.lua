-- The loop of appendtemp.lua.inc, 100000 times.
local dir = debug.getinfo(1, "S").source:match("^@(.*/)") or ""
assert(loadfile(dir .. "appendtemp.lua.inc"))(100000)
