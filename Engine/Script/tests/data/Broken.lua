before = 1
-- the string below never ends
x = 'oops
