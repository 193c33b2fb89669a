-- The credits: the movie behind them (a description "movies:<movie>.lua")
-- and the range of localised lines they scroll, both ends included.
movie = "credits"
locStrStart = 39000
locStrEnd = 39011
