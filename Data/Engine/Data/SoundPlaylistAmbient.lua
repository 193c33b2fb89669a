-- In-game ambience, looped in the listed order.
playlist = {
	tracks = {
		"Ambient/wind",
		"Ambient/rain",
	},
	silence_min = 1,
	silence_max = 3,
	order = true,
}
