-- The player-lag dialog of a network game: one row for each peer that holds
-- the game up (template lagRow: its name, the countdown to the vote, the
-- votes cast on it, and Yes / No to drop it), and Hide.
screen = {
	widgets = {
		{ name = "grpLag", kind = "group", rect = { 0.22, 0.78, 0.08, 0.44 }, fill = 0xE0101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpLag", rect = { 0.24, 0.76, 0.10, 0.15 },
		  text = "Waiting for players" },
		{ name = "lstBoxInfo", kind = "customlist", parent = "grpLag", rect = { 0.24, 0.76, 0.16, 0.36 }, row_height = 0.045,
		  rows = { lagRow = {
			{ name = "lblPlayerName", kind = "text", font = "GillSans_16", rect = { 0.00, 0.25, 0.05, 0.95 } },
			{ name = "lblWaiting", kind = "text", font = "GillSans_16", rect = { 0.26, 0.48, 0.05, 0.95 } },
			{ name = "lblVotes", kind = "text", font = "GillSans_16", rect = { 0.49, 0.62, 0.05, 0.95 } },
			{ name = "lblKickLag", kind = "text", font = "GillSans_16", rect = { 0.63, 0.74, 0.05, 0.95 }, text = "Drop?" },
			{ name = "btnYes", kind = "button", font = "GillSans_16", rect = { 0.75, 0.86, 0.05, 0.95 }, text = "Yes",
			  fill = 0xFF2A3440 },
			{ name = "btnNo", kind = "button", font = "GillSans_16", rect = { 0.88, 0.99, 0.05, 0.95 }, text = "No",
			  fill = 0xFF2A3440 },
		  } } },
		{ name = "btnHide", kind = "button", font = "GillSans_16", parent = "grpLag", rect = { 0.42, 0.58, 0.37, 0.42 }, text = "Hide",
		  fill = 0xFF2A3440 },
	},
}
