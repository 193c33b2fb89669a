-- The load screen, shown while the mod loads: the background and the legal
-- line.
screen = {
	widgets = {
		{ name = "iconBackground", kind = "art", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "txtLegal", kind = "text", font = "GillSans_16", rect = { 0.05, 0.95, 0.90, 0.96 }, colour = 0xFFB0B0B0 },
	},
}
