-- Sample ambience track.
length = 55
