screen = { widgets = {
  { name = "comboRace", kind = "combo", rect = { 0.1, 0.3, 0.1, 0.15 }, tooltip = "race" },
  { name = "chkSound", kind = "check", visible = false, enabled = true },
  { name = "radLow", kind = "radio", group = "detail" },
  { name = "editName", kind = "edit", max = 24 },
  { name = "barLoad", kind = "progress" },
  { name = "lstRows", kind = "customlist", rect = { 0, 1, 0.5, 1 }, row_height = 0.05,
    rows = { optionRow = { { name = "lblName", kind = "text", rect = { 0.0, 0.5, 0.0, 1.0 } },
                           { name = "ctmTrack", kind = "custom", rect = { 0.55, 0.95, 0.2, 0.8 } } } } },
} }
