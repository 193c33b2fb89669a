screen = { widgets = { { kind = "button" }, { name = "a/b", kind = "art" }, { name = "r", kind = "art", rect = { 1, 0, 0/0 } }, "text", { name = "p", kind = "text", parent = "x" } } }
