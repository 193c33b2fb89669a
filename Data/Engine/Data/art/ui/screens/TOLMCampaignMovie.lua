-- The expansion's campaign intro: the intro movie over the whole window,
-- the campaign's icon and text over it.
screen = {
	widgets = {
		{ name = "ctmCampaignMovie", kind = "custom", rect = { 0.0, 1.0, 0.0, 1.0 } },
		{ name = "iconCampaign", kind = "art", rect = { 0.04, 0.16, 0.76, 0.96 } },
		{ name = "textCampaign", kind = "text", font = "GillSans_16", rect = { 0.18, 0.96, 0.78, 0.96 }, colour = 0xFFE0E0E0 },
	},
}
