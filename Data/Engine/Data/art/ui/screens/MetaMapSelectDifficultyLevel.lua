-- The new campaign's difficulty: its Flash movie ("Easy", "Normal", "Hard"
-- and "Back" are the movie's buttons).
screen = {
	widgets = {
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapSelectDifficultyLevel" },
	},
}
