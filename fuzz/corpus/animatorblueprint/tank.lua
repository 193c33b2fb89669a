-- A tracked vehicle with a blob shadow, as a mod's attribute file writes it.
simvis_attributes =
{
	shadow_type = 1,
	shadow_scale = 0.05,
	shadow_force_update_bbox = 1,
	selection_sloppiness = 0.5,
	selection_volume = 1,
	distance_game_mesh_lod = 30,
	distance_nis_mesh_lod = 0.5,
	vis_scale_min = 0.9,
	vis_scale_max = 1.1,
	vehicle_physics = 1,
	vehicle_width = 2.5,
	vehicle_length = 4,
	vehicle_nr_wheels = 4,
	vehicle_float_on_water = 1,
	melee_size = 2,
	melee_block_ratio = 40,
}
simvis_attributes_strings = { shadow_texture = "Art/Shadows/tank" }
