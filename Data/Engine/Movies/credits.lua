-- The credits movie: the five-second sample movie behind the scrolling
-- lines.
movie = "sample.mov"
maintainAspect = true
