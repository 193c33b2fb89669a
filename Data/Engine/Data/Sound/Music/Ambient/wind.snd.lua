-- Sample ambience track.
length = 40
