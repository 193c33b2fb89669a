-- A foot soldier that sways and fights hand to hand.
simvis_attributes =
{
	always_visible = 0,
	occluder = 0,
	occludee = 1,
	infantry_physics = 1,
	infantry_sway_update_time = 0.05,
	infantry_sway_random_radius = 0.25,
	melee_size = 1.7,
	melee_unsynced_damage_ratio = 35,
	shadow_type = 0.9,
}
