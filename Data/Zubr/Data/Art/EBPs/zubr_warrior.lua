simvis_attributes = { shadow_type = 3 }
