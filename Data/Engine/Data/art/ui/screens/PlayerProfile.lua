-- The player profiles: the list, a name box with Create, Delete and Accept.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.25, 0.75, 0.15, 0.85 }, fill = 0xE0101010 },
		{ name = "lblHeading", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.17, 0.22 }, text = "Player profiles" },
		{ name = "titlePlayerProfile", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.23, 0.28 } },
		{ name = "listBoxProfiles", kind = "list", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.30, 0.58 }, fill = 0xFF1C242E },
		{ name = "editNewProfileName", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.55, 0.61, 0.67 }, max = 20, fill = 0xFF1C242E },
		{ name = "btnCreate", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.57, 0.73, 0.61, 0.67 }, text = "Create", fill = 0xFF2A3440 },
		{ name = "btnDelete", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.45, 0.71, 0.77 }, text = "Delete", fill = 0xFF2A3440 },
		{ name = "btnAccept", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.55, 0.73, 0.71, 0.77 }, text = "Accept", fill = 0xFF2A3440 },
		{ name = "txtThoughtQuit", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.79, 0.84 } },
	},
}
