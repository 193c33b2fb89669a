fx = { style = "STYLE_RING", properties = {
	{ name = "v", type = "VARTYPE_VECTOR3", value = { 1, 2, 3 } },
	{ name = "c", type = "VARTYPE_COLOUR", value = { 255, 0, 10, 128 } },
	{ name = "f", type = "VARTYPE_ARRAY_TIMEFLOAT", value = { 0, 1, 1, 2 } },
	{ name = "p", type = "VARTYPE_ARRAY_TIMEVECTOR3", value = { entry_00 = { 0, 1, 2, 3 } } },
	{ name = "k", type = "VARTYPE_ARRAY_TIMECOLOUR", value = { entry_00 = { 1, 4, 5, 6, 7 } } },
} }
