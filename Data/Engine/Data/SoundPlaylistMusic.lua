-- In-game music. Track names are sound names, or names under
-- "Data:Sound/Music". Seconds of silence between tracks are drawn from
-- silence_min to silence_max; order = false shuffles every pass.
playlist = {
	tracks = {
		"battle_a",
		"battle_b",
		"battle_c",
	},
	silence_min = 5,
	silence_max = 20,
	order = false,
}
