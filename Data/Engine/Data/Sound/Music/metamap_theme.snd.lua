-- The campaign map's theme: the silent sound library plays it for its
-- length.
length = 90
