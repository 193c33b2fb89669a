-- The campaign map zooming back out from a planet: the silent sound
-- library plays it for its length.
length = 1
