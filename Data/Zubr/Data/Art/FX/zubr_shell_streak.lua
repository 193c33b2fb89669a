fxtypes = {
	{
		effect = "root",
		fx = {
			properties = {
				property_00 = {
					name = "Length",
					type = "VARTYPE_FLOAT",
					value = 0.30000001192092896,
				},
				property_01 = {
					name = "Width",
					type = "VARTYPE_FLOAT",
					value = 0.25,
				},
				property_02 = {
					name = "Blending",
					type = "VARTYPE_INT",
					value = 2,
				},
				property_03 = {
					name = "Texture",
					type = "VARTYPE_STRING",
					value = "glow.tga",
				},
				property_04 = {
					name = "ColourHead",
					type = "VARTYPE_COLOUR",
					value = {
						255,
						224,
						160,
						255,
					},
				},
				property_05 = {
					name = "ColourTail",
					type = "VARTYPE_COLOUR",
					value = {
						255,
						128,
						0,
						0,
					},
				},
				property_06 = {
					name = "Billboard",
					type = "VARTYPE_BOOL",
					value = 1,
				},
				property_07 = {
					name = "DeathRate",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_08 = {
					name = "FadeOutTime",
					type = "VARTYPE_FLOAT",
					value = 0.10000000149011612,
				},
				property_09 = {
					name = "Duration",
					type = "VARTYPE_FLOAT",
					value = 5,
				},
				property_10 = {
					name = "LengthEpsilon",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_11 = {
					name = "WidthEpsilon",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_12 = {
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
				property_13 = {
					name = "OffsetInLocalSpace",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_14 = {
					name = "Detail_From",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_15 = {
					name = "Detail_To",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_16 = {
					name = "Hollow_Kin",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_17 = {
					name = "No_Rotate",
					type = "VARTYPE_BOOL",
					value = 0,
				},
			},
			style = "STYLE_TRAIL",
		},
	},
}
