-- The campaign map's warning that the player's land is attacked: the
-- silent sound library plays it for its length.
length = 2
