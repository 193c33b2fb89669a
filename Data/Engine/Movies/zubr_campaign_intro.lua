-- The sample campaign's opening movie, before the army is chosen: the sample movie
-- (its subtitles are the campaign's).
movie = "sample.mov"
maintainAspect = true
