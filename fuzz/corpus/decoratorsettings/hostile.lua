-- Channels that are no bytes, lists with gaps and wrong types everywhere.
DecoratorSettings =
{
	Colours =
	{
		{ { 0/0, 1/0, -1/0, 1e300 }, { -5, 256, 4294967296, -1e300 } },
		{ { 1, 2, 3 }, "red" },
		nil,
		{ { 1, 2, 3, 4 }, { 5, 6, 7, 8 } },
	},
	Textures = { { "../../../../etc/passwd", "icon.tga" }, { 7, {} } },
	ControlGroup = { Font = {}, ColourTop = { 0/0, 0/0, 0/0, 0/0 }, DropShadow = "yes", HeightOffset = 0/0 },
}
