-- The start-up movies play over the whole window.
screen = {
	widgets = {
		{ name = "ctmMovie", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
	},
}
