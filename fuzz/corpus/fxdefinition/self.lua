fx = { style = "STYLE_COMBO", properties = { { name = "Fx1", type = "VARTYPE_STRING", value = "fuzz" } } }
