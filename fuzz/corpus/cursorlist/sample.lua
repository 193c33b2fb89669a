-- The mouse cursors the game selects by name: image (art/cursor/<TGAName>.tga,
-- 32 x 32) and hot spot.
cursorlist =
{
	default = { TGAName = "default", XHotspot = 0, YHotspot = 0 },
}
