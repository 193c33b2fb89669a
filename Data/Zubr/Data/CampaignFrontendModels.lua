-- The expansion campaign menu's scene: the models standing at the markers
-- of its stage (Art/UI/3D_Models/Campaign_Menu), each on one side of the
-- story, and the scene's light. A model's "spine" is the bone set on its
-- marker, so it stands there as it stands on its own origin.
models = {
	model_0 = "Art/EBPs/zubr_warrior", marker_0 = "order_1", side_0 = "order", bone_0 = "spine",
	model_1 = "Art/EBPs/zubr_warrior", marker_1 = "order_2", side_1 = "order", bone_1 = "spine",
	model_2 = "Art/EBPs/zubr_scout", marker_2 = "disorder_1", side_2 = "disorder", bone_2 = "spine",
	model_3 = "Art/EBPs/zubr_scout", marker_3 = "disorder_2", side_3 = "disorder", bone_3 = "spine",
	clickedMotionTime_0 = 2.0, clickedMotionTime_2 = 2.0,
}
light = {
	diffuse_r = 0.85, diffuse_g = 0.85, diffuse_b = 0.95,
	ambient_r = 0.40, ambient_g = 0.40, ambient_b = 0.45,
}
