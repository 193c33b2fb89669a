fxtypes = {
	{
		effect = "root",
		fx = {
			properties = {
				property_00 = {
					name = "Emitter_Duration",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_01 = {
					name = "Emitter_Loop",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_02 = {
					name = "Emitter_RandomStartTime",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_03 = {
					name = "Emitter_ScaleSpeed",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_04 = {
					name = "Emitter_Direction",
					type = "VARTYPE_INT",
					value = 0,
				},
				property_05 = {
					name = "Emitter_InheritVelocity",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_06 = {
					name = "Emitter_Drag",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_07 = {
					name = "Emitter_Ellipsoidal",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_08 = {
					name = "Emitter_Surface",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_09 = {
					name = "Emitter_Rate",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						12,
						1,
						0,
					},
				},
				property_10 = {
					name = "Emitter_Rate_LOD%",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0,
						1,
						0,
					},
				},
				property_11 = {
					name = "Emitter_Deviation",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						180,
						1,
						180,
					},
				},
				property_12 = {
					name = "Emitter_Volume",
					type = "VARTYPE_ARRAY_TIMEVECTOR3",
					value = {
						entry_00 = {
							0,
							1.100000023841858,
							0.4000000059604645,
							1.100000023841858,
						},
						entry_01 = {
							1,
							1.100000023841858,
							0.4000000059604645,
							1.100000023841858,
						},
					},
				},
				property_13 = {
					name = "Emitter_Offset",
					type = "VARTYPE_ARRAY_TIMEVECTOR3",
					value = {
						entry_00 = {
							0,
							0,
							3.5,
							0,
						},
						entry_01 = {
							1,
							0,
							3.5,
							0,
						},
					},
				},
				property_14 = {
					name = "Particle_Speed",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0.4000000059604645,
						1,
						0.20000000298023224,
					},
				},
				property_15 = {
					name = "Emitter_RotRate",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0,
						1,
						0,
					},
				},
				property_16 = {
					name = "Particle_Fx",
					type = "VARTYPE_STRING",
					value = "leaf",
				},
				property_17 = {
					name = "Particle_Dynamics",
					type = "VARTYPE_INT",
					value = 0,
				},
				property_18 = {
					name = "Particle_Gravity",
					type = "VARTYPE_FLOAT",
					value = 0.15000000596046448,
				},
				property_19 = {
					name = "Gravwell_Strength",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						9.8100004196167,
						1,
						9.8100004196167,
					},
				},
				property_20 = {
					name = "Particle_Scale",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						1,
						1,
						1,
					},
				},
				property_21 = {
					name = "Minimum_Cull_Radius",
					type = "VARTYPE_FLOAT",
					value = 5,
				},
				property_22 = {
					name = "Detail_From",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_23 = {
					name = "Detail_To",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_24 = {
					name = "Hollow_Kin",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_25 = {
					name = "No_Rotate",
					type = "VARTYPE_BOOL",
					value = 0,
				},
			},
			style = "STYLE_SPRAY",
		},
	},
	{
		effect = "root>leaf",
		fx = {
			properties = {
				property_00 = {
					name = "Radius",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						0.11999999731779099,
						1,
						0.10000000149011612,
					},
				},
				property_01 = {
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
						3,
						1,
						3,
					},
				},
				property_05 = {
					name = "Colour",
					type = "VARTYPE_ARRAY_TIMECOLOUR",
					value = {
						entry_00 = {
							0,
							94,
							140,
							49,
							255,
						},
						entry_01 = {
							1,
							128,
							96,
							48,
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
					value = 1,
				},
				property_12 = {
					name = "Duration",
					type = "VARTYPE_FLOAT",
					value = 2.5,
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
					value = 1,
				},
				property_18 = {
					name = "SelfIlluminated",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_19 = {
					name = "Blending",
					type = "VARTYPE_INT",
					value = 1,
				},
				property_20 = {
					name = "Texture",
					type = "VARTYPE_STRING",
					value = "puff.tga",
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
