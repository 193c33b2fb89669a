-- The tutorial campaign's mission movie of mission 1 for its briefing: the
-- sample movie, looped behind the briefing's text.
movie = "sample.mov"
maintainAspect = true
