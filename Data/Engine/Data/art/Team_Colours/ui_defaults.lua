-- Interface colours of a running game: what a thing is to the local player.
-- Each relation has a dim and a bright shade; components 0 to 255.
World = {
	Dim = { r = 150, g = 150, b = 150 },
	Bright = { r = 230, g = 230, b = 230 },
}
Player = {
	Dim = { r = 40, g = 120, b = 220 },
	Bright = { r = 90, g = 170, b = 255 },
}
Ally = {
	Dim = { r = 40, g = 170, b = 60 },
	Bright = { r = 90, g = 230, b = 110 },
}
Enemy = {
	Dim = { r = 180, g = 40, b = 30 },
	Bright = { r = 255, g = 80, b = 60 },
}
