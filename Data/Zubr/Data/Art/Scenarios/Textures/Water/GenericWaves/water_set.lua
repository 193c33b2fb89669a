-- The sample maps' water: a slow ripple, pale blue and half opaque.
speed = 0.125
colour = { 90, 140, 200, 160 }
repeats = 0.05
files = { "wave0.tga", "wave1.tga", "wave2.tga", "wave3.tga" }
reflect = { "sky0.tga", "sky1.tga", "sky2.tga", "sky3.tga", "sky4.tga", "sky5.tga" }
