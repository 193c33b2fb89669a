-- The campaign map: the 3D map of the territories under the Flash sidebar
-- (the sidebar's buttons and the territories' Flash buttons are the movie's;
-- the screen adds one button per territory when it is entered).
screen = {
	widgets = {
		{ name = "customMapView", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 } },
	},
}
