-- The army painter's preset colours: each a name (plain text, or "$<id>" for
-- a localised one) and red, green and blue on the scale 0..255.
colour_presets = {
	{ name = "Blood Red", colour = { 150, 20, 20 } },
	{ name = "Ember Orange", colour = { 220, 110, 30 } },
	{ name = "Bone White", colour = { 225, 215, 190 } },
	{ name = "Forest Green", colour = { 40, 90, 40 } },
	{ name = "River Blue", colour = { 40, 80, 160 } },
	{ name = "Ash Grey", colour = { 110, 110, 115 } },
	{ name = "Night Black", colour = { 20, 20, 25 } },
	{ name = "Old Gold", colour = { 190, 150, 60 } },
}
