function inner() Wait(2) Wait(1) end
function cine() Wait(3) Event_Start(inner) Wait(64) Wait(64) broken() end
Event_Start(cine) Event_Start(function() Wait(1) end)
Rule_Add(function() if not Event_IsAnyRunning() then Event_Start(inner) end end)
