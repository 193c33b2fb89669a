-- The wait for the online lobby system, with Cancel.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.32, 0.68, 0.40, 0.60 }, fill = 0xE0101010 },
		{ name = "lblConnecting", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.34, 0.66, 0.42, 0.50 }, text = "Connecting to the online lobby...", align = "centre" },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.42, 0.58, 0.52, 0.58 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
