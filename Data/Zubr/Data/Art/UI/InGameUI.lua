-- Colours and icons of the decorators drawn over units (health bars, rank
-- icons), and the text style of the control-group numbers under selected
-- units. Colours are red, green, blue, alpha (0..255).
DecoratorSettings =
{
	Colours =
	{
		-- decorator colour 0: the health bar (fill above half, back)
		{ { 0, 255, 0, 255 }, { 0, 95, 0, 255 } },
		-- 1: production progress (fill, back)
		{ { 255, 200, 40, 255 }, { 95, 70, 0, 255 } },
		-- 2: ammunition
		{ { 80, 160, 255, 255 }, { 20, 40, 95, 255 } },
	},
	Textures =
	{
		-- decorator texture 0: ranks (gained, lost)
		{ "Art/UI/Icons/rank_up.tga", "Art/UI/Icons/rank_down.tga" },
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
