Units = { grunt = { hp = 100, ["armour type"] = "light", flags = { true, false } } }
