-- The campaign's save and load dialog: its Flash movie ("Load", "Save",
-- "Delete" and "Cancel" are the movie's buttons) over the list of campaign
-- saves and the name box of a new save.
screen = {
	widgets = {
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapSaveGame" },
		{ name = "lstSaveGames", kind = "list", font = "GillSans_16", rect = { 0.30, 0.70, 0.28, 0.66 }, fill = 0xFF1C242E },
		{ name = "txtSaveGameName", kind = "edit", font = "GillSans_16", rect = { 0.30, 0.70, 0.68, 0.74 }, max = 24, fill = 0xFF1C242E },
	},
}
