speed = 0.25
colour = { 40, 80, 120, 200 }
repeats = 0.05
files = { "w0.tga", "w1.tga" }
reflect = { "sky0.tga", "sky1.tga", "sky2.tga", "sky3.tga", "sky4.tga", "sky5.tga" }
