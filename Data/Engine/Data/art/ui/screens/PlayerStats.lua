-- One player's online statistics: the name as title, a row per figure
-- (label and value), and OK.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.20, 0.78 }, fill = 0xFF101010 },
		{ name = "titlePlayerProfile", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.22, 0.28 }, text = "", colour = 0xFFC8B070, align = "centre" },
		{ name = "artGameSpyLogo", kind = "art", parent = "grpBox", rect = { 0.60, 0.68, 0.22, 0.27 }, visible = false },
		{ name = "listBoxStats", kind = "customlist", parent = "grpBox", rect = { 0.32, 0.68, 0.30, 0.66 }, row_height = 0.05, fill = 0xFF1C242E,
		  rows = { statRow = {
			{ name = "lblStatName", kind = "text", font = "GillSans_16", rect = { 0.02, 0.64, 0.1, 0.9 } },
			{ name = "lblStat", kind = "text", font = "GillSans_16", rect = { 0.66, 0.98, 0.1, 0.9 }, align = "right" },
		  } } },
		{ name = "btnOK", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.42, 0.58, 0.69, 0.75 }, text = "OK", fill = 0xFF2A3440 },
	},
}
