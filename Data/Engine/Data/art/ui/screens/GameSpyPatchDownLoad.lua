-- The update's download: how much has arrived, and OK back to the menu.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.38, 0.62 }, fill = 0xE0101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.40, 0.46 }, text = "Downloading the update", colour = 0xFFC8B070, align = "centre" },
		{ name = "lblPercent", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.47, 0.53 }, text = "", align = "centre" },
		{ name = "btnOK", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.42, 0.58, 0.54, 0.60 }, text = "OK", fill = 0xFF2A3440 },
	},
}
