-- The main menu's scene: the model of each race that stands in front of
-- the stage (Art/UI/3D_Models/Main_Menu) when the profile plays that race,
-- the model shown for any other race, and the scene's light.
models = {
	race_0 = "zubr_herd",
	model_0 = "Art/EBPs/zubr_warrior",
	race_1 = "iron_march",
	model_1 = "Art/EBPs/zubr_scout",
	default_model = "Art/EBPs/zubr_totem",
	default_race = "ash_court",
}
light = {
	diffuse_r = 0.95, diffuse_g = 0.85, diffuse_b = 0.70,
	specular_r = 0.0, specular_g = 0.0, specular_b = 0.0,
	ambient_r = 0.45, ambient_g = 0.40, ambient_b = 0.36,
}
