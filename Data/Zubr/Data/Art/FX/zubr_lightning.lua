fxtypes = {
	{
		effect = "root",
		fx = {
			properties = {
				property_00 = {
					name = "Duration",
					type = "VARTYPE_FLOAT",
					value = 0.4000000059604645,
				},
				property_01 = {
					name = "Loop",
					type = "VARTYPE_BOOL",
					value = 0,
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
				property_05 = {
					name = "Length",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						1,
						1,
						1,
					},
				},
				property_06 = {
					name = "Noise",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0.30000001192092896,
						1,
						0.10000000149011612,
					},
				},
				property_07 = {
					name = "Segments",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						8,
						1,
						8,
					},
				},
				property_08 = {
					name = "Texture_U_Offset",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0,
						1,
						0,
					},
				},
				property_09 = {
					name = "Texture_U_Repeat",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						1,
						1,
						1,
					},
				},
				property_10 = {
					name = "Width",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0.6000000238418579,
						1,
						0.20000000298023224,
					},
				},
				property_11 = {
					name = "Colour",
					type = "VARTYPE_ARRAY_TIMECOLOUR",
					value = {
						entry_00 = {
							0,
							200,
							220,
							255,
							255,
						},
						entry_01 = {
							1,
							64,
							96,
							255,
							0,
						},
					},
				},
				property_12 = {
					name = "Arc",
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
					name = "LengthEpsilon",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_14 = {
					name = "WidthEpsilon",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_15 = {
					name = "WorldAlignAxis",
					type = "VARTYPE_VECTOR3",
					value = {
						0,
						0,
						0,
					},
				},
				property_16 = {
					name = "UseDepthTest",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_17 = {
					name = "SortOrder",
					type = "VARTYPE_INT",
					value = 0,
				},
				property_18 = {
					name = "Detail_From",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_19 = {
					name = "Detail_To",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_20 = {
					name = "Hollow_Kin",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_21 = {
					name = "No_Rotate",
					type = "VARTYPE_BOOL",
					value = 0,
				},
			},
			style = "STYLE_BEAM",
		},
	},
}
