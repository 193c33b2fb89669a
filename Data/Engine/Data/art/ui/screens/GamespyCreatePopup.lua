-- A new online account: e-mail address, nickname, password twice,
-- "Remember me", Create and Back, and a thought line.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.28, 0.72, 0.22, 0.78 }, fill = 0xFF101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.30, 0.70, 0.24, 0.30 }, text = "New online account", colour = 0xFFC8B070, align = "centre" },
		{ name = "lblEmailCaption", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.30, 0.45, 0.32, 0.38 }, text = "E-mail" },
		{ name = "lblEmail", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.46, 0.70, 0.32, 0.38 }, max = 50, fill = 0xFF1C242E },
		{ name = "lblNicknameCaption", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.30, 0.45, 0.40, 0.46 }, text = "Nickname" },
		{ name = "lblNickname", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.46, 0.70, 0.40, 0.46 }, max = 20, fill = 0xFF1C242E },
		{ name = "lblPasswordCaption", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.30, 0.45, 0.48, 0.54 }, text = "Password" },
		{ name = "lblPassword", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.46, 0.70, 0.48, 0.54 }, max = 30, password = true, fill = 0xFF1C242E },
		{ name = "lblPasswordConfirmCaption", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.30, 0.45, 0.56, 0.62 }, text = "Again" },
		{ name = "lblPasswordConfirm", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.46, 0.70, 0.56, 0.62 }, max = 30, password = true, fill = 0xFF1C242E },
		{ name = "btnRememberPassword", kind = "check", font = "GillSans_16", parent = "grpBox", rect = { 0.46, 0.70, 0.63, 0.67 }, text = "Remember me" },
		{ name = "btnCreate", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.36, 0.49, 0.69, 0.74 }, text = "Create", fill = 0xFF2A3440 },
		{ name = "btnBack", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.64, 0.69, 0.74 }, text = "Back", fill = 0xFF2A3440 },
		{ name = "txtThoughtQuit", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.30, 0.70, 0.745, 0.775 }, text = "", align = "centre" },
	},
}
