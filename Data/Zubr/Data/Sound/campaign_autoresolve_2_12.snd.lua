-- The auto-resolve screen's battle sound: the silent sound library plays
-- it for its length.
length = 3
