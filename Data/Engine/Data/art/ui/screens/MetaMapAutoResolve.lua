-- The battle for a territory of the player during the computer's turn: its
-- Flash movie holds the sidebar ("Resolve" and "Play") and the map overlay.
screen = {
	widgets = {
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapAutoResolve" },
	},
}
