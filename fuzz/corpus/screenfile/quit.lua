screen = {
  widgets = {
    { name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.35, 0.65 }, fill = 0xC0101010 },
    { name = "lblTitle", kind = "text", parent = "grpBox", rect = { 0.32, 0.68, 0.36, 0.42 }, text = "Quit", font = "", colour = 0xFFFFFFFF },
    { name = "btnYes", kind = "button", parent = "grpBox", rect = { 0.35, 0.48, 0.56, 0.62 }, text = "Yes", textures = { normal = "art/ui/textures/button", hover = "art/ui/textures/button_hover" } },
  },
}
