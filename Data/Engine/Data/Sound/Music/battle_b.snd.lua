-- Sample track: the silent sound library plays it for its length.
length = 120
