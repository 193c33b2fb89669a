-- The war gear selection: a background picture, the commander's model in
-- the preview display and the Flash movie over both (the item slots, the
-- add/remove and "Continue" buttons are the movie's).
screen = {
	widgets = {
		{ name = "artBackground", kind = "art", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "custPreviewDisplay", kind = "custom", rect = { 0.05, 0.45, 0.15, 0.85 } },
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapWarGearSelection" },
	},
}
