-- The spoken briefing of the tutorial's first mission: the silent sound
-- library plays it for its length.
length = 12
