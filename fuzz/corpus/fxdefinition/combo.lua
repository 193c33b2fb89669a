fxtypes = {
	{ effect = "root", fx = { style = "STYLE_COMBO", properties = {
		property_00 = { name = "Fx1", type = "VARTYPE_STRING", value = "spark" },
		property_01 = { name = "Detail_To", type = "VARTYPE_FLOAT", value = 0.5 },
	} } },
	{ effect = "root>spark", fx = { style = "STYLE_COMBO", properties = {
		{ name = "FX3", type = "VARTYPE_STRING", value = "Missing.LUA" },
		{ name = "No_Rotate", type = "VARTYPE_BOOL", value = 1 },
	} } },
}
