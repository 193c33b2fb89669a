-- The skirmish set-up screen: the player list, the team mode block and
-- the button back to the main menu.
screen = {
	widgets = {
		{ name = "grpPlayerList", kind = "group", rect = { 0.04, 0.70, 0.12, 0.62 } },
		{ name = "lstBoxPlayers", kind = "customlist", parent = "grpPlayerList", rect = { 0.04, 0.70, 0.14, 0.62 }, row_height = 0.06,
		  rows = { playerRow = {
			{ name = "lblPlayerName", kind = "text", font = "GillSans_16", rect = { 0.0, 0.26, 0.1, 0.9 } },
			{ name = "cmbSlotModeName", kind = "combo", font = "GillSans_16", rect = { 0.0, 0.26, 0.1, 0.9 } },
			{ name = "cmbTeam", kind = "combo", font = "GillSans_16", rect = { 0.27, 0.38, 0.1, 0.9 } },
			{ name = "lblTeam", kind = "text", font = "GillSans_16", rect = { 0.27, 0.38, 0.1, 0.9 } },
			{ name = "cmbRace", kind = "combo", font = "GillSans_16", rect = { 0.39, 0.56, 0.1, 0.9 } },
			{ name = "lblRaceName", kind = "text", font = "GillSans_16", rect = { 0.39, 0.56, 0.1, 0.9 } },
			{ name = "lblRandom", kind = "text", font = "GillSans_16", rect = { 0.39, 0.56, 0.1, 0.9 }, visible = false },
			{ name = "cmbColour", kind = "combo", font = "GillSans_16", rect = { 0.57, 0.74, 0.1, 0.9 } },
			{ name = "lblColorScheme", kind = "text", font = "GillSans_16", rect = { 0.57, 0.74, 0.1, 0.9 } },
			{ name = "btnEditCustomization", kind = "button", font = "GillSans_16", rect = { 0.75, 0.79, 0.1, 0.9 }, text = "..." },
			{ name = "chkTeamColorToggle", kind = "check", rect = { 0.80, 0.83, 0.2, 0.8 } },
			{ name = "artTeamColor", kind = "art", rect = { 0.84, 0.88, 0.2, 0.8 } },
			{ name = "chkReady", kind = "check", rect = { 0.89, 0.92, 0.2, 0.8 } },
			{ name = "btnStats", kind = "button", font = "GillSans_16", rect = { 0.93, 0.96, 0.1, 0.9 }, text = "?" },
			{ name = "btnKick", kind = "button", font = "GillSans_16", rect = { 0.97, 1.0, 0.1, 0.9 }, text = "X" },
			{ name = "lblObserver", kind = "art", rect = { 0.80, 0.83, 0.2, 0.8 }, visible = false },
		  } } },
		{ name = "lblTeamMode", kind = "text", font = "GillSans_16", rect = { 0.72, 0.96, 0.12, 0.16 }, visible = false },
		{ name = "comboBoxTeamMode", kind = "combo", font = "GillSans_16", rect = { 0.72, 0.96, 0.17, 0.21 } },
		{ name = "btnNumTeams_2", kind = "radio", group = "numTeams", font = "GillSans_16", rect = { 0.72, 0.79, 0.22, 0.26 }, text = "2" },
		{ name = "btnNumTeams_3", kind = "radio", group = "numTeams", font = "GillSans_16", rect = { 0.80, 0.87, 0.22, 0.26 }, text = "3" },
		{ name = "btnNumTeams_4", kind = "radio", group = "numTeams", font = "GillSans_16", rect = { 0.88, 0.95, 0.22, 0.26 }, text = "4" },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", rect = { 0.04, 0.16, 0.88, 0.94 }, text = "Back", fill = 0xFF2A3440 },
	},
}
