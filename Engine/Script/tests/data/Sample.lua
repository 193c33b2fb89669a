-- Team colours as the game's data files write them.
team_colours = {
	{ r = 200, g = 16, b = 16, name = "Crimson" },
	{ r = 16, g = 16, b = 200, name = "Azure" },
}
default_colour = 1
