-- The outcome of a campaign battle and its rewards: a background picture
-- under the Flash movie ("Continue" is the movie's button).
screen = {
	widgets = {
		{ name = "artBackground", kind = "art", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapVictoryScreen" },
	},
}
