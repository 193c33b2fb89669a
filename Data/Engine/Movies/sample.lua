-- A five-second sample movie (640 x 480 at 25 frames per second; its
-- frames are generated from the header) for the front end's movie widgets.
movie = "sample.mov"
maintainAspect = true
