-- The chosen nickname is taken: another one, typed or picked from the
-- suggestions, then Create or Back.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.24, 0.76 }, fill = 0xFF101010 },
		{ name = "txtInfo", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.26, 0.34 }, text = "That nickname is taken. Choose another one:" },
		{ name = "lblNickname", kind = "edit", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.36, 0.42 }, max = 20, fill = 0xFF1C242E },
		{ name = "lstSuggestedNames", kind = "list", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.68, 0.44, 0.64 }, fill = 0xFF1C242E },
		{ name = "btnMoreSuggestion", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.32, 0.44, 0.67, 0.73 }, text = "More", fill = 0xFF2A3440 },
		{ name = "btnCreate", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.45, 0.57, 0.67, 0.73 }, text = "Create", fill = 0xFF2A3440 },
		{ name = "btnBack", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.58, 0.68, 0.67, 0.73 }, text = "Back", fill = 0xFF2A3440 },
	},
}
