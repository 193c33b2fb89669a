-- The herd's end movie, when it has won the campaign: the sample movie
-- (its subtitles are the campaign's).
movie = "sample.mov"
maintainAspect = true
