-- An update is offered: its address, OK to download it, Cancel.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.26, 0.74, 0.30, 0.70 }, fill = 0xE0101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.28, 0.72, 0.32, 0.38 }, text = "An update is available", colour = 0xFFC8B070, align = "centre" },
		{ name = "listBoxStats", kind = "list", font = "GillSans_16", parent = "grpBox", rect = { 0.28, 0.72, 0.40, 0.60 }, fill = 0xFF1C242E },
		{ name = "btnOK", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.34, 0.49, 0.62, 0.68 }, text = "Download", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.66, 0.62, 0.68 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
