-- The online friends to invite into the team's empty place: a row per
-- friend (name and status), OK and Cancel.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.20, 0.78 }, fill = 0xE0101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.22, 0.28 }, text = "Invite a friend", colour = 0xFFC8B070, align = "centre" },
		{ name = "listBoxStats", kind = "customlist", parent = "grpBox", rect = { 0.32, 0.68, 0.30, 0.66 }, row_height = 0.05, fill = 0xFF1C242E,
		  rows = { row = {
			{ name = "lblStatName", kind = "text", font = "GillSans_16", rect = { 0.02, 0.60, 0.1, 0.9 } },
			{ name = "lblStat", kind = "text", font = "GillSans_16", rect = { 0.62, 0.98, 0.1, 0.9 }, align = "right" },
		  } } },
		{ name = "btnOK", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.34, 0.49, 0.69, 0.75 }, text = "Invite", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.66, 0.69, 0.75 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
