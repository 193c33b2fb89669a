-- The spoken first campaign tutorial (the plain and the home territory)
-- for the herd's army: the silent sound library plays it for its length.
length = 8
