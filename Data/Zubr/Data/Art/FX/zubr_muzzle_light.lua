fxtypes = {
	{
		effect = "root",
		fx = {
			properties = {
				property_00 = {
					name = "Radius",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						6,
						1,
						2,
					},
				},
				property_01 = {
					name = "Attenuation",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0.10000000149011612,
						1,
						0.30000001192092896,
					},
				},
				property_02 = {
					name = "Colour",
					type = "VARTYPE_ARRAY_TIMECOLOUR",
					value = {
						entry_00 = {
							0,
							255,
							208,
							128,
							255,
						},
						entry_01 = {
							1,
							0,
							0,
							0,
							255,
						},
					},
				},
				property_03 = {
					name = "Offset",
					type = "VARTYPE_ARRAY_TIMEVECTOR3",
					value = {
						entry_00 = {
							0,
							0,
							0,
							0,
						},
						entry_01 = {
							1,
							0,
							0,
							0,
						},
					},
				},
				property_04 = {
					name = "Loop",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_05 = {
					name = "Duration",
					type = "VARTYPE_FLOAT",
					value = 0.20000000298023224,
				},
				property_06 = {
					name = "Detail_From",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_07 = {
					name = "Detail_To",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_08 = {
					name = "Hollow_Kin",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_09 = {
					name = "No_Rotate",
					type = "VARTYPE_BOOL",
					value = 0,
				},
			},
			style = "STYLE_LIGHT",
		},
	},
}
