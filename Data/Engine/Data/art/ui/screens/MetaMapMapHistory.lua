-- A territory's history over the campaign map: its Flash movie ("Back" is
-- the movie's button).
screen = {
	widgets = {
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapMapHistory" },
	},
}
