-- The campaign map's yes/no question: its Flash movie over the screen that
-- asked ("Yes" and "No" are the movie's buttons).
screen = {
	widgets = {
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapMessageBox" },
	},
}
