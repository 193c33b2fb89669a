-- Every number out of range or not a number at all.
simvis_attributes =
{
	melee_size = 0/0,
	melee_block_ratio = -1e300,
	melee_unsynced_damage_ratio = 1/0,
	shadow_type = 4294967296,
	shadow_scale = 0/0,
	vis_scale_min = -1/0,
	vis_scale_max = 1/0,
	vehicle_physics = "yes",
	vehicle_nr_wheels = -1e30,
	infantry_physics = 1,
	infantry_sway_update_time = -1/0,
	distance_game_skinning_lod = 1e300,
	selection_sloppiness = 1e38,
}
simvis_attributes_strings = { shadow_texture = { "not", "text" } }
