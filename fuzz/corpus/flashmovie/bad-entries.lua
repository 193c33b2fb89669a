movie = {
	elements = {
		{ name = "Ok", kind = "button", rect = { 0.1, 0.2, 0.1, 0.2 }, text = "Ok", send = "Yes",
			on_click = { { "set", "picked", "$(id%1)" }, { "select", "Ok" }, { "blink", "Ok" } } },
		{ name = "Ok", kind = "button" },
		{ name = "bad/name", kind = "panel" },
		{ name = "l", kind = "list", rows = 2 },
		{ name = "p", kind = "panel", rect = { 0.5, 0.1, 0, 1 } },
	},
	functions = {
		F = { { "hide", "Nope" }, { "text", "Ok", "%1 %9 %% $(picked" }, { "add", "l", "%2" }, { "move", "Ok", "%1", "%2" } },
		G = { { "event", "E", delay = 99 }, { "click", "Ok" }, { "return", "$(picked)" } },
	},
	variables = { picked = "-1" },
}
