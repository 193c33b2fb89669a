-- A campaign tutorial: its Flash movie over the campaign screen that shows
-- it ("Yes" and "No" are the movie's buttons).
screen = {
	widgets = {
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapTutorialMessageBox" },
	},
}
