-- The sample campaign's loop behind a territory's story: the sample movie.
movie = "sample.mov"
maintainAspect = true
