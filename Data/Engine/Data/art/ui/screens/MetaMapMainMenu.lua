-- The campaign's own menu: its Flash movie ("NewCampaign",
-- "ContinueCampaign", "LoadCampaign", "SaveCampaign" and "Back" are the
-- movie's buttons).
screen = {
	widgets = {
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapMainMenu" },
	},
}
