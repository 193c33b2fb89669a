FieldOfView = 60
ClipNear = 
DistMax = 400 +
