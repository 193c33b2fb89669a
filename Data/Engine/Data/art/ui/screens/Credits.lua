-- The credits: a movie over the whole window, the lines scrolling over it;
-- the three hidden labels give the title, subtitle and normal line styles.
screen = {
	widgets = {
		{ name = "customVideo", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "textDisplay", kind = "custom", rect = { 0.15, 0.85, 0.05, 0.95 } },
		{ name = "fontTextTitle", kind = "text", font = "GillSans_16", rect = { 0.0, 0.1, 0.0, 0.05 }, colour = 0xFFF0C060, visible = false },
		{ name = "fontTextSubtitle", kind = "text", font = "GillSans_16", rect = { 0.0, 0.1, 0.0, 0.05 }, colour = 0xFFD0D0D0, visible = false },
		{ name = "fontTextNormal", kind = "text", font = "GillSans_16", rect = { 0.0, 0.1, 0.0, 0.05 }, colour = 0xFFFFFFFF, visible = false },
	},
}
