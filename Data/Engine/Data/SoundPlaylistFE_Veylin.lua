-- Front-end music while no player profile names a race.
playlist = {
	tracks = {
		"fe_theme",
	},
	silence_min = 2,
	silence_max = 4,
	order = true,
}
