-- The game camera of the Zubr rules on slow machines ("cameradetail" 0):
-- the high camera's feel with a nearer far limit and no orbiting, so less
-- of the map is ever in view.
FieldOfView = 60
ClipNear = 1
SlideTargetRate = 10
SlideDistRate = 8
DistMin = 12
DistMax = 200
DeclMin = 25
DeclMax = 80
DistGroundHeight = 2
DistRateWheelZoomIn = 0.8
DistRateWheelZoomOut = 1.25
DefaultDistance = 40
DefaultDeclination = 50
DefaultOrbit = 30
PanScaleMouseDefZ = 60
PanScaleKeyboardDefZ = 60
PanScaleKeyboardMinZ = 15
PanScaleScreenDefZ = 60
PanScaleScreenMinZ = 15
OrbitEnabled = 0
