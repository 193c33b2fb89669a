colour_presets = {
	{ name = "$23105", colour = { 300, -5, 255.9 } },
	{ name = 7, colour = { "a" } },
	{ colour = {} },
	"loose",
}
