-- The online log-on: nickname and password, "Remember me", Log on, Create
-- an account and Back, and a thought line.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.26, 0.74 }, fill = 0xFF101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.28, 0.34 }, text = "Online log-on", colour = 0xFFC8B070, align = "centre" },
		{ name = "lblNicknameCaption", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.44, 0.36, 0.42 }, text = "Nickname" },
		{ name = "lblNickname", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.45, 0.68, 0.36, 0.42 }, max = 20, fill = 0xFF1C242E },
		{ name = "lblPasswordCaption", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.44, 0.44, 0.50 }, text = "Password" },
		{ name = "lblPassword", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.45, 0.68, 0.44, 0.50 }, max = 30, password = true, fill = 0xFF1C242E },
		{ name = "checkboxPassword", kind = "check", font = "GillSans_16", parent = "grpBox", rect = { 0.45, 0.68, 0.52, 0.57 }, text = "Remember me" },
		{ name = "btnEnter", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.44, 0.60, 0.66 }, text = "Log on", fill = 0xFF2A3440 },
		{ name = "btnCreate", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.45, 0.57, 0.60, 0.66 }, text = "New account", fill = 0xFF2A3440 },
		{ name = "btnBack", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.58, 0.68, 0.60, 0.66 }, text = "Back", fill = 0xFF2A3440 },
		{ name = "txtThoughtQuit", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.67, 0.73 }, text = "", align = "centre" },
	},
}
