-- The multiplayer menu over the main menu: LAN, online, direct host and
-- direct join, and the way back.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.35, 0.65, 0.25, 0.75 }, fill = 0xE0101010 },
		{ name = "lblHeading", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.37, 0.63, 0.27, 0.33 }, text = "Multiplayer", align = "centre" },
		{ name = "btnLAN", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.39, 0.61, 0.35, 0.41 }, text = "LAN", fill = 0xFF2A3440 },
		{ name = "btnOnline", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.39, 0.61, 0.43, 0.49 }, text = "Online", fill = 0xFF2A3440 },
		{ name = "btnDirectHost", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.39, 0.61, 0.51, 0.57 }, text = "Host a direct game", fill = 0xFF2A3440 },
		{ name = "btnDirectJoin", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.39, 0.61, 0.59, 0.65 }, text = "Join a direct game", fill = 0xFF2A3440 },
		{ name = "btnBack", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.39, 0.61, 0.67, 0.73 }, text = "Back", fill = 0xFF2A3440 },
	},
}
