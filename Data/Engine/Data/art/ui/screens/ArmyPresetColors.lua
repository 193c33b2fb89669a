-- The colour preset picker over the army painter: rows of six colour
-- buttons (template colourRow), the checked colour's name, Accept / Cancel.
screen = {
	widgets = {
		{ name = "grpBox", kind = "group", rect = { 0.25, 0.75, 0.15, 0.85 }, fill = 0xE0101010 },
		{ name = "lblTitle", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.17, 0.22 }, text = "Preset colours" },
		{ name = "customListPreview", kind = "customlist", parent = "grpBox", rect = { 0.27, 0.73, 0.24, 0.70 }, row_height = 0.08,
		  rows = { colourRow = {
			{ name = "btnPreset01", kind = "radio", group = "presets", rect = { 0.01, 0.15, 0.05, 0.95 } },
			{ name = "btnPreset02", kind = "radio", group = "presets", rect = { 0.17, 0.31, 0.05, 0.95 } },
			{ name = "btnPreset03", kind = "radio", group = "presets", rect = { 0.34, 0.48, 0.05, 0.95 } },
			{ name = "btnPreset04", kind = "radio", group = "presets", rect = { 0.51, 0.65, 0.05, 0.95 } },
			{ name = "btnPreset05", kind = "radio", group = "presets", rect = { 0.68, 0.82, 0.05, 0.95 } },
			{ name = "btnPreset06", kind = "radio", group = "presets", rect = { 0.85, 0.99, 0.05, 0.95 } },
		  } } },
		{ name = "lblColourName", kind = "text", font = "GillSans_16", parent = "grpBox", rect = { 0.27, 0.73, 0.71, 0.76 }, colour = 0xFFC8B070 },
		{ name = "btnAccept", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.35, 0.49, 0.78, 0.83 }, text = "Accept", fill = 0xFF2A3440 },
		{ name = "btnCancel", kind = "button", font = "GillSans_16", parent = "grpBox", rect = { 0.51, 0.65, 0.78, 0.83 }, text = "Cancel", fill = 0xFF2A3440 },
	},
}
