n = 0
function a() n = n + 1 if n == 3 then Rule_Remove(a) end end
function b() Rule_Remove(c) Rule_Add(a) end
function c() nosuch() end
Rule_Add(a) Rule_Add(b) Rule_Add(c) Rule_AddInterval(b, 0.5) Rule_AddInterval(c, 0 / 0)
x = Rule_Exists(a)
