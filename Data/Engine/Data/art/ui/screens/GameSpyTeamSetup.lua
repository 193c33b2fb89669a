-- The team set-up: a row per place (name, race, colour scheme and its
-- swatch, ready, kick or invite, statistics), the search status, the team's
-- own chat or the lobby's chat room, and Start, Stop and Cancel. The
-- swatch's bands, left to right: primary, secondary, trim, weapons, eyes.
screen = {
	widgets = {
		{ name = "grpBackground", kind = "group", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0xFF101418 },
		{ name = "txtTitle", kind = "text", font = "GillSans_16", rect = { 0.04, 0.60, 0.03, 0.08 }, text = "Team set-up", colour = 0xFFC8B070 },
		{ name = "artGameSpyLogo", kind = "art", rect = { 0.86, 0.96, 0.02, 0.08 }, visible = false },
		{ name = "grpAutoSearch", kind = "group", rect = { 0.62, 0.84, 0.02, 0.09 }, fill = 0xE0202830, visible = false },
		{ name = "artAutoSearch", kind = "art", parent = "grpAutoSearch", rect = { 0.63, 0.67, 0.025, 0.085 }, fill = 0xFFC8B070 },
		{ name = "btnStop", kind = "button", font = "GillSans_16", parent = "grpAutoSearch", rect = { 0.68, 0.83, 0.03, 0.08 }, text = "Stop", fill = 0xFF2A3440 },
		{ name = "grpPlayerList", kind = "group", rect = { 0.04, 0.96, 0.10, 0.50 }, fill = 0xFF1C242E },
		{ name = "lstBoxPlayers", kind = "customlist", parent = "grpPlayerList", rect = { 0.05, 0.95, 0.11, 0.49 }, row_height = 0.09, fill = 0xFF1C242E,
		  rows = { playerRow = {
			{ name = "grpRow", kind = "group", rect = { 0.0, 1.0, 0.0, 1.0 } },
			{ name = "lblPlayerName", kind = "text", font = "GillSans_16", parent = "grpRow", rect = { 0.01, 0.22, 0.1, 0.9 }, valign = "centre" },
			{ name = "cmbSlotModeName", kind = "combo", font = "GillSans_16", parent = "grpRow", rect = { 0.01, 0.22, 0.1, 0.9 }, visible = false },
			{ name = "cmbRace", kind = "combo", font = "GillSans_16", parent = "grpRow", rect = { 0.23, 0.42, 0.1, 0.9 }, fill = 0xFF2A3440 },
			{ name = "lblRaceName", kind = "text", font = "GillSans_16", parent = "grpRow", rect = { 0.23, 0.42, 0.1, 0.9 }, valign = "centre" },
			{ name = "cmbColour", kind = "combo", font = "GillSans_16", parent = "grpRow", rect = { 0.43, 0.60, 0.1, 0.9 }, fill = 0xFF2A3440 },
			{ name = "lblColorScheme", kind = "text", font = "GillSans_16", parent = "grpRow", rect = { 0.43, 0.60, 0.1, 0.9 }, valign = "centre", visible = false },
			{ name = "artTeamColor", kind = "art", parent = "grpRow", rect = { 0.61, 0.66, 0.15, 0.85 }, fill = 0xFF808080,
			  bands = { 0x3C13E, 0x3C13F, 0x3C140, 0x3C142, 0x3C141 } },
			{ name = "btnEditCustomization", kind = "button", font = "GillSans_16", parent = "grpRow", rect = { 0.665, 0.725, 0.1, 0.9 }, text = "Edit", fill = 0xFF2A3440 },
			{ name = "chkTeamColorToggle", kind = "check", font = "GillSans_16", parent = "grpRow", rect = { 0.665, 0.725, 0.1, 0.9 }, visible = false },
			{ name = "lblInviting", kind = "text", font = "GillSans_16", parent = "grpRow", rect = { 0.23, 0.42, 0.1, 0.9 }, valign = "centre", text = "Invited...", visible = false },
			{ name = "lblRandom", kind = "text", font = "GillSans_16", parent = "grpRow", rect = { 0.43, 0.60, 0.1, 0.9 }, valign = "centre", text = "Random", visible = false },
			{ name = "chkReady", kind = "check", font = "GillSans_16", parent = "grpRow", rect = { 0.74, 0.89, 0.1, 0.9 }, valign = "centre", text = "Ready" },
			{ name = "btnKick", kind = "button", font = "GillSans_16", parent = "grpRow", rect = { 0.895, 0.955, 0.1, 0.9 }, text = "X", fill = 0xFF2A3440 },
			{ name = "btnStats", kind = "button", font = "GillSans_16", parent = "grpRow", rect = { 0.96, 0.99, 0.1, 0.9 }, text = "i", fill = 0xFF2A3440 },
		  } } },
		{ name = "lstGameChatDisplay", kind = "list", font = "GillSans_16", rect = { 0.04, 0.70, 0.52, 0.84 }, fill = 0xFF1C242E },
		{ name = "txtGameChatEntry", kind = "edit", font = "GillSans_16", rect = { 0.04, 0.62, 0.85, 0.90 }, max = 255, fill = 0xFF1C242E },
		{ name = "btnGameSend", kind = "button", font = "GillSans_16", rect = { 0.63, 0.70, 0.85, 0.90 }, text = "Send", fill = 0xFF2A3440 },
		{ name = "lstLobbyChatDisplay", kind = "list", font = "GillSans_16", rect = { 0.04, 0.70, 0.52, 0.84 }, fill = 0xFF1C242E },
		{ name = "txtLobbyChatEntry", kind = "edit", font = "GillSans_16", rect = { 0.04, 0.54, 0.85, 0.90 }, max = 255, fill = 0xFF1C242E },
		{ name = "btnLobbyChatMode", kind = "combo", font = "GillSans_16", rect = { 0.55, 0.62, 0.85, 0.90 }, fill = 0xFF2A3440 },
		{ name = "btnLobbySend", kind = "button", font = "GillSans_16", rect = { 0.63, 0.70, 0.85, 0.90 }, text = "Send", fill = 0xFF2A3440 },
		{ name = "btnChatSourceToggle", kind = "button", font = "GillSans_16", rect = { 0.72, 0.90, 0.52, 0.57 }, text = "Show Lobby Chat", fill = 0xFF2A3440 },
		{ name = "btnStart", kind = "button", font = "GillSans_16", rect = { 0.60, 0.76, 0.92, 0.97 }, text = "Start", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", rect = { 0.80, 0.96, 0.92, 0.97 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
