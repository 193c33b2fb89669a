movie = 12
locStrStart = 1e300
locStrEnd = -5.5
