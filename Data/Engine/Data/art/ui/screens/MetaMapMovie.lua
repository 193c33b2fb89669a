-- A campaign movie over the whole window, its subtitles along the bottom.
screen = {
	widgets = {
		{ name = "ctmMovieWidget", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "txtSubtitle", kind = "text", font = "GillSans_16", rect = { 0.1, 0.9, 0.86, 0.96 }, colour = 0xFFE0E0E0 },
	},
}
