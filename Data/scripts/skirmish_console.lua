-- The developer's console lines of the default skirmish. scripts/skirmish.lua
-- has the console run this file (SendConsole), so it runs in the game's
-- global Lua state as lines typed into the console do, and uses the
-- console's own functions:
--   f9               (while the console is closed) notes "f9 pressed" in
--                    the named log and the console's output; the console
--                    echoes the bound command ("]skirmish_note('f9 pressed')")
--   the next frame   a timed command notes that it ran
--   the named log    "skirmish": LogFiles/skirmish.txt of the run folder,
--                    which starts with a line of these lines' own
-- The console key (grave, Quon.ini's "consoleKey") opens the console;
-- "bind_list()" typed there lists the bound keys.

function skirmish_note(text)
    local line = "skirmish: " .. text
    logprintto("skirmish", line)
    print(line)
end

skirmish_note("the console lines ran")
bind("f9", "skirmish_note('f9 pressed')")
timer_addonce("skirmish_note('the timed command ran')", 0)
