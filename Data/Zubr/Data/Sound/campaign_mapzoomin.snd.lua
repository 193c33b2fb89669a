-- The campaign map zooming in on a planet: the silent sound library plays
-- it for its length.
length = 1
