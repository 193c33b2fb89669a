hp = 3 name = 'scout' alive = true t = {a = 1, b = {c = 'x'}} f = function() end
HP_max = 1e300 note = '\195\169\195\169\195\169'
--
hp = 'now text' name = nil alive = 0 late = 1
