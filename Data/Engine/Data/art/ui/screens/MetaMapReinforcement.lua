-- A territory's reinforcement, attack force or inspection over the campaign
-- map: its Flash movie (the tab, inventory, commit and leave buttons are the
-- movie's).
screen = {
	widgets = {
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapReinforcement" },
	},
}
