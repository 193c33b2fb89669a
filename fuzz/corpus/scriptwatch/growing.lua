s = 'x'
hp = 1
--
while true do s = s .. s end
