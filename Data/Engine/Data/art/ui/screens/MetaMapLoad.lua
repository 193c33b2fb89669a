-- The campaign map's loading screen: drawn once while the campaign screens
-- load, with the legal line along the bottom.
screen = {
	widgets = {
		{ name = "txtLegal", kind = "text", font = "GillSans_16", rect = { 0.05, 0.95, 0.90, 0.96 }, colour = 0xFFB0B0B0 },
	},
}
