-- The tutorial campaign's map movie of mission 2 for its briefing: the
-- sample movie, looped behind the briefing's text.
movie = "sample.mov"
maintainAspect = true
