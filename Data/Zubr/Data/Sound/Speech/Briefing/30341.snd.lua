-- The second spoken line of the story of the fallen Ashfall stronghold for
-- the herd's army: the silent sound library plays it for its length.
length = 6
