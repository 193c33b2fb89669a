-- The game camera of the Zubr rules (chosen while Local.ini's "cameradetail"
-- is missing or not 0). Angles in degrees, times in seconds, distances in
-- world units; what this file leaves out keeps the built-in value.

-- Projection.
FieldOfView = 60
ClipNear = 1

-- Smoothing: the rate is how much of a step a second takes, the base and
-- threshold shape the logarithmic ease-in near the goal.
SlideTargetRate = 10
SlideTargetBase = 2
SlideTargetThreshold = 1
SlideDistRate = 8
SlideDistBase = 4
SlideDistThreshold = 1
SlideOrbitRate = 10
SlideDeclRate = 10

-- Limits: a battlefield view, from close to the units up to the whole map.
DistMin = 12
DistMax = 400
DeclMin = 15
DeclMax = 80
DistGroundHeight = 2

-- A notch of the wheel: the distance times these (nearer, farther).
DistRateWheelZoomIn = 0.8
DistRateWheelZoomOut = 1.25

-- Defaults of a new game and of the default-view key.
DefaultDistance = 40
DefaultDeclination = 50
DefaultOrbit = 30

-- Panning speeds at DistMin (MinZ) and at DefaultDistance (DefZ).
PanScaleMouseDefZ = 60
PanScaleKeyboardDefZ = 60
PanScaleKeyboardMinZ = 15
PanScaleScreenDefZ = 60
PanScaleScreenMinZ = 15
PanAccelerate = 1
PanStartSpeedScalar = 1
PanMaxSpeedScalar = 2

DeclinationEnabled = 1
OrbitEnabled = 1
TerrainClip = 1
