-- A piece of the campaign's story: the looping movie behind the Flash
-- movie, which holds the text, the defeated army's image and the buttons
-- ("Back" or "Continue").
screen = {
	widgets = {
		{ name = "ctmMovieWidget", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "Swf", kind = "swf", rect = { 0.0, 1.0, 0.0, 1.0 }, movie = "MetaMapCampaignNugget" },
	},
}
