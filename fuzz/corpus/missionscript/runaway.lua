Event_Start(function() while true do end end)
Rule_Add(function() while true do Wait(1) end end)
Rule_Add(12)
Event_Start()
