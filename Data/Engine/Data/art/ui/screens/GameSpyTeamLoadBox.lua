-- The saved teams the player belongs to: a row per team, Load, Delete and
-- Cancel.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.20, 0.78 }, fill = 0xE0101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.22, 0.28 }, text = "Saved teams", colour = 0xFFC8B070, align = "centre" },
		{ name = "listBoxStats", kind = "customlist", parent = "grpBox", rect = { 0.32, 0.68, 0.30, 0.66 }, row_height = 0.05, fill = 0xFF1C242E,
		  rows = { row = {
			{ name = "lblName", kind = "text", font = "GillSans_16", rect = { 0.02, 0.98, 0.1, 0.9 } },
		  } } },
		{ name = "btnOK", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.33, 0.44, 0.69, 0.75 }, text = "Load", fill = 0xFF2A3440 },
		{ name = "btnDelete", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.45, 0.56, 0.69, 0.75 }, text = "Delete", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.57, 0.67, 0.69, 0.75 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
