-- The one question box of the menus and the game: a title, a message and
-- up to four buttons (the box shows those its question asks for).
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.25, 0.75, 0.33, 0.67 }, fill = 0xE0101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.35, 0.41 }, colour = 0xFFC8B070 },
		{ name = "lblMsg", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.42, 0.56 } },
		{ name = "btnYes", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.28, 0.39, 0.58, 0.64 }, text = "Yes", fill = 0xFF2A3440 },
		{ name = "btnNo", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.40, 0.51, 0.58, 0.64 }, text = "No", fill = 0xFF2A3440 },
		{ name = "btnOk", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.49, 0.60, 0.58, 0.64 }, text = "Ok", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.61, 0.72, 0.58, 0.64 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
