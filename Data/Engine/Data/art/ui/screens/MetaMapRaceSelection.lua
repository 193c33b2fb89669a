-- The campaign race selection: the selected army's picture and its 3D race
-- model under the Flash movie (the race buttons, "Start" and "Back" are the
-- movie's).
screen = {
	widgets = {
		{ name = "artSelectedRace", kind = "art", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "customRaceSelection", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapRaceSelection" },
	},
}
