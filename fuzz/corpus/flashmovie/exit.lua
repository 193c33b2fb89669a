movie = { functions = { OnScreenExit = { { "event", "OnScreenExitEnd", delay = 0.3 } } } }
