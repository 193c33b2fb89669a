-- The iron column's opening movie, after the army is chosen: the sample movie
-- (its subtitles are the campaign's).
movie = "sample.mov"
maintainAspect = true
