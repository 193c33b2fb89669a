-- The shape of the sample mod's settings, with an icon of the data folder.
DecoratorSettings =
{
	Colours =
	{
		{ { 0, 255, 0, 255 }, { 0, 95, 0, 255 } },
		{ { 255, 200, 40, 255 }, { 95, 70, 0, 255 } },
	},
	Textures =
	{
		{ "icon.tga", "icon.tga" },
		{ "icon.tga", "missing.tga" },
	},
	ControlGroup =
	{
		Font = "default",
		ColourTop = { 255, 255, 255, 255 },
		ColourBottom = { 200, 200, 200, 255 },
		DropShadow = true,
		HeightOffset = 0,
	},
}
