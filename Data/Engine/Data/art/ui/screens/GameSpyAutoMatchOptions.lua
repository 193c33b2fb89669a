-- The automatch options: automatch mode (game size, race, the force's
-- colours, ranked play, defaults and start) or team mode (a team's name and
-- size), and Cancel back to the online lobby. The swatch's bands, left to
-- right: primary, secondary, trim, weapons, eyes.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.25, 0.75, 0.15, 0.85 }, fill = 0xE0101010 },
		{ name = "artGameSpyLogo", kind = "art", parent = "grpBox", rect = { 0.62, 0.73, 0.16, 0.21 }, visible = false },
		{ name = "btnAutomatch", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.49, 0.17, 0.22 }, text = "Automatch", fill = 0xFF2A3440 },
		{ name = "btnTeam", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.73, 0.17, 0.22 }, text = "Team", fill = 0xFF2A3440 },
		{ name = "grpAutomatch", kind = "group", parent = "grpBox", rect = { 0.27, 0.73, 0.24, 0.74 }, fill = 0xFF1C242E },
		{ name = "lblPlayers", kind = "text", font = "GillSans_16", parent = "grpAutomatch", rect = { 0.29, 0.45, 0.26, 0.31 }, text = "Game size" },
		{ name = "cmbPlayers", kind = "combo", font = "GillSans_16", parent = "grpAutomatch", rect = { 0.46, 0.71, 0.26, 0.31 }, fill = 0xFF2A3440 },
		{ name = "lblRace", kind = "text", font = "GillSans_16", parent = "grpAutomatch", rect = { 0.29, 0.45, 0.33, 0.38 }, text = "Race" },
		{ name = "cmdRace", kind = "combo", font = "GillSans_16", parent = "grpAutomatch", rect = { 0.46, 0.71, 0.33, 0.38 }, fill = 0xFF2A3440 },
		{ name = "artTeamColor", kind = "art", parent = "grpAutomatch", rect = { 0.29, 0.45, 0.40, 0.50 }, fill = 0xFF808080,
		  bands = { 0x46CC3, 0x46CC4, 0x46CC5, 0x46CC7, 0x46CC6 } },
		{ name = "btnUnitCustomization", kind = "button", font = "GillSans_16", parent = "grpAutomatch", rect = { 0.46, 0.71, 0.40, 0.45 }, text = "Army painter", fill = 0xFF2A3440 },
		{ name = "chkRanked", kind = "check", font = "GillSans_16", parent = "grpAutomatch", rect = { 0.29, 0.71, 0.52, 0.57 }, text = "Ranked game" },
		{ name = "btnSetDefault", kind = "button", font = "GillSans_16", parent = "grpAutomatch", rect = { 0.29, 0.49, 0.66, 0.71 }, text = "Defaults", fill = 0xFF2A3440 },
		{ name = "btnStart", kind = "button", font = "GillSans_16", parent = "grpAutomatch", rect = { 0.51, 0.71, 0.66, 0.71 }, text = "Start", fill = 0xFF2A3440 },
		{ name = "grpTeam", kind = "group", parent = "grpBox", rect = { 0.27, 0.73, 0.24, 0.74 }, fill = 0xFF1C242E, visible = false },
		{ name = "lblTeamName", kind = "text", font = "GillSans_16", parent = "grpTeam", rect = { 0.29, 0.45, 0.26, 0.31 }, text = "Team name" },
		{ name = "txtTeamName", kind = "edit", font = "GillSans_16", parent = "grpTeam", rect = { 0.46, 0.71, 0.26, 0.31 }, max = 30, fill = 0xFF2A3440 },
		{ name = "lblTeamPlayers", kind = "text", font = "GillSans_16", parent = "grpTeam", rect = { 0.29, 0.45, 0.33, 0.38 }, text = "Team size" },
		{ name = "cmbTeamPlayers", kind = "combo", font = "GillSans_16", parent = "grpTeam", rect = { 0.46, 0.71, 0.33, 0.38 }, fill = 0xFF2A3440 },
		{ name = "btnLoadTeam", kind = "button", font = "GillSans_16", parent = "grpTeam", rect = { 0.29, 0.49, 0.66, 0.71 }, text = "Load team", fill = 0xFF2A3440, visible = false },
		{ name = "btnCreateTeam", kind = "button", font = "GillSans_16", parent = "grpTeam", rect = { 0.51, 0.71, 0.66, 0.71 }, text = "Create team", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.73, 0.77, 0.82 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
