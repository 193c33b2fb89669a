colour = { 10, 20, 30 }
files = { "w1.tga" }
reflect = { "sky0.tga", "sky1.tga", "big.tga", "sky3.tga", "missing.tga", "sky5.tga" }
