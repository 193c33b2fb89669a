-- Values outside their rows, numbers that are not numbers, names in other
-- cases, pairs out of order and globals of other kinds.
FieldOfView = 10
ClipNear = 0 / 0
ClipFar = 1 / 0
DistMin = 50
DistMax = 40
DefaultDistance = -1 / 0
fieldofview = 60
DECLMIN = -90
DeclMax = "80"
SlideTargetBase = 1e39
PanScaleKeyboardDefZ = 10
PanScaleKeyboardMinZ = 10
TerrainClip = { 1 }
OrbitEnabled = function() return 0 end
Unknown = 5
