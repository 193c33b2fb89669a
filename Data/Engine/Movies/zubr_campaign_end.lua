-- The sample campaign's closing movie, after the credits: the sample movie
-- (its subtitles are the campaign's).
movie = "sample.mov"
maintainAspect = true
