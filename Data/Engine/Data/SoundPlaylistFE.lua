-- Front-end music.
playlist = {
	tracks = {
		"fe_theme",
	},
	silence_min = 2,
	silence_max = 4,
	order = true,
}
