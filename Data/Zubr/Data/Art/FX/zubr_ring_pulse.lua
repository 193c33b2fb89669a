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
						0.4000000059604645,
						1,
						2.5,
					},
				},
				property_01 = {
					name = "Offset",
					type = "VARTYPE_ARRAY_TIMEVECTOR3",
					value = {
						entry_00 = {
							0,
							0,
							0.05000000074505806,
							0,
						},
						entry_01 = {
							1,
							0,
							0.05000000074505806,
							0,
						},
					},
				},
				property_02 = {
					name = "SpinX",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0,
						1,
						0,
					},
				},
				property_03 = {
					name = "SpinY",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0,
						1,
						0,
					},
				},
				property_04 = {
					name = "SpinZ",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0,
						1,
						0,
					},
				},
				property_05 = {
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
							255,
							128,
							0,
							0,
						},
					},
				},
				property_06 = {
					name = "RadiusEpsilon",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_07 = {
					name = "RateEpsilon",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_08 = {
					name = "SpinEpsilonX",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_09 = {
					name = "SpinEpsilonY",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_10 = {
					name = "SpinEpsilonZ",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_11 = {
					name = "SpinRandom",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_12 = {
					name = "Duration",
					type = "VARTYPE_FLOAT",
					value = 1.2000000476837158,
				},
				property_13 = {
					name = "UseMesh",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_14 = {
					name = "UseDepthTest",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_15 = {
					name = "UseDepthSort",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_16 = {
					name = "Loop",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_17 = {
					name = "Billboard",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_18 = {
					name = "SelfIlluminated",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_19 = {
					name = "Blending",
					type = "VARTYPE_INT",
					value = 2,
				},
				property_20 = {
					name = "Texture",
					type = "VARTYPE_STRING",
					value = "puff_add.tga",
				},
				property_21 = {
					name = "Mesh",
					type = "VARTYPE_STRING",
					value = "model.sgm",
				},
				property_22 = {
					name = "Spawn_Fx",
					type = "VARTYPE_STRING",
					value = "",
				},
				property_23 = {
					name = "BirthSpawn_Fx",
					type = "VARTYPE_STRING",
					value = "",
				},
				property_24 = {
					name = "SortOrder",
					type = "VARTYPE_INT",
					value = 0,
				},
				property_25 = {
					name = "DepthOffset",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_26 = {
					name = "Detail_From",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_27 = {
					name = "Detail_To",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_28 = {
					name = "Hollow_Kin",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_29 = {
					name = "No_Rotate",
					type = "VARTYPE_BOOL",
					value = 0,
				},
			},
			style = "STYLE_RING",
		},
	},
}
