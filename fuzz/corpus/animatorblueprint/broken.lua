simvis_attributes = { vehicle_physics = 1, vehicle_nr_wheels = 1e40,
