-- The screen shown while a game loads: the background (it covers the last
-- frame: the load screen switches clearing off), the loading picture, the
-- map's name, the briefing text (the briefing layout) or the map's icon
-- and the players' lists (the player-list layout), the message line over
-- the progress bar and the start button in their place. The form binds
-- each player's race label beside its list row by the row's number
-- ("lstBoxPlayers1_<row>_txtPlayerRace1"), so the first rows' labels are
-- laid out here.
screen = {
	widgets = {
		{ name = "grpBackground", kind = "group", rect = { 0.0, 1.0, 0.0, 1.0 }, fill = 0xFF10161E },
		{ name = "artPicture", kind = "art", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "txtMapName", kind = "text", font = "GillSans_16", rect = { 0.05, 0.95, 0.04, 0.09 }, align = "centre", valign = "centre", colour = 0xFFF0C060 },
		{ name = "artMap", kind = "art", rect = { 0.05, 0.35, 0.14, 0.54 } },
		{ name = "Swf", kind = "group", font = "GillSans_16", rect = { 0.10, 0.90, 0.14, 0.76 } },
		{ name = "lstBoxPlayers1", kind = "list", font = "GillSans_16", rect = { 0.40, 0.66, 0.14, 0.54 }, row_height = 0.05, visible = false },
		{ name = "lstBoxPlayers2", kind = "list", font = "GillSans_16", rect = { 0.70, 0.96, 0.14, 0.54 }, row_height = 0.05, visible = false },
		{ name = "lstBoxPlayers1_0_txtPlayerRace1", kind = "text", font = "GillSans_16", rect = { 0.53, 0.66, 0.14, 0.19 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers1_1_txtPlayerRace1", kind = "text", font = "GillSans_16", rect = { 0.53, 0.66, 0.19, 0.24 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers1_2_txtPlayerRace1", kind = "text", font = "GillSans_16", rect = { 0.53, 0.66, 0.24, 0.29 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers1_3_txtPlayerRace1", kind = "text", font = "GillSans_16", rect = { 0.53, 0.66, 0.29, 0.34 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers1_4_txtPlayerRace1", kind = "text", font = "GillSans_16", rect = { 0.53, 0.66, 0.34, 0.39 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers1_5_txtPlayerRace1", kind = "text", font = "GillSans_16", rect = { 0.53, 0.66, 0.39, 0.44 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers1_6_txtPlayerRace1", kind = "text", font = "GillSans_16", rect = { 0.53, 0.66, 0.44, 0.49 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers1_7_txtPlayerRace1", kind = "text", font = "GillSans_16", rect = { 0.53, 0.66, 0.49, 0.54 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers2_0_txtPlayerRace2", kind = "text", font = "GillSans_16", rect = { 0.83, 0.96, 0.14, 0.19 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers2_1_txtPlayerRace2", kind = "text", font = "GillSans_16", rect = { 0.83, 0.96, 0.19, 0.24 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers2_2_txtPlayerRace2", kind = "text", font = "GillSans_16", rect = { 0.83, 0.96, 0.24, 0.29 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers2_3_txtPlayerRace2", kind = "text", font = "GillSans_16", rect = { 0.83, 0.96, 0.29, 0.34 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers2_4_txtPlayerRace2", kind = "text", font = "GillSans_16", rect = { 0.83, 0.96, 0.34, 0.39 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers2_5_txtPlayerRace2", kind = "text", font = "GillSans_16", rect = { 0.83, 0.96, 0.39, 0.44 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers2_6_txtPlayerRace2", kind = "text", font = "GillSans_16", rect = { 0.83, 0.96, 0.44, 0.49 }, align = "right", colour = 0xFFC8B070 },
		{ name = "lstBoxPlayers2_7_txtPlayerRace2", kind = "text", font = "GillSans_16", rect = { 0.83, 0.96, 0.49, 0.54 }, align = "right", colour = 0xFFC8B070 },
		{ name = "txtWarpGates1", kind = "text", font = "GillSans_16", rect = { 0.05, 0.45, 0.77, 0.81 }, visible = false },
		{ name = "txtWarpGates2", kind = "text", font = "GillSans_16", rect = { 0.55, 0.95, 0.77, 0.81 }, visible = false },
		{ name = "txtMessage", kind = "text", font = "GillSans_16", rect = { 0.10, 0.90, 0.82, 0.86 }, align = "centre", valign = "centre", colour = 0xFFB0B0B0 },
		{ name = "loadProgress", kind = "group", rect = { 0.10, 0.90, 0.87, 0.89 } },
		{ name = "btnStart", kind = "button", font = "GillSans_16", rect = { 0.42, 0.58, 0.86, 0.92 }, text = "Start", fill = 0xFF2A3440, visible = false, enabled = false },
	},
}
