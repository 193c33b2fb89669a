a = 1 b = 'b'
--
while true do a = a + 1 end
