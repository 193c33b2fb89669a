speed = 0
files = { "w0.tga", "w1.tga", "w0.tga" }
reflect = { "sky0.tga", "sky0.tga", "sky0.tga", "sky0.tga", "sky0.tga", "sky0.tga" }
