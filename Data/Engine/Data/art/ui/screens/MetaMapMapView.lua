-- The campaign map: the 3D map of the territories under the Flash sidebar
-- (the sidebar's buttons and the territories' Flash buttons are the movie's).
-- Each territory also has a button of its name over its part of the map,
-- which the screen binds and labels when it is entered.
screen = {
	widgets = {
		{ name = "customMapView", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "ford", kind = "button", font = "GillSans_16", rect = { 0.24, 0.36, 0.44, 0.49 }, fill = 0xC02A3440 },
		{ name = "meadow", kind = "button", font = "GillSans_16", rect = { 0.64, 0.76, 0.44, 0.49 }, fill = 0xC02A3440 },
		{ name = "ridge", kind = "button", font = "GillSans_16", rect = { 0.20, 0.32, 0.70, 0.75 }, fill = 0xC02A3440 },
		{ name = "ashfall", kind = "button", font = "GillSans_16", rect = { 0.68, 0.80, 0.70, 0.75 }, fill = 0xC02A3440 },
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapMapView" },
	},
}
