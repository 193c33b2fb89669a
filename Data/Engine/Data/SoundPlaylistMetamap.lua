-- The campaign map's music.
playlist = {
	tracks = {
		"metamap_theme",
	},
	silence_min = 2,
	silence_max = 4,
	order = true,
}
