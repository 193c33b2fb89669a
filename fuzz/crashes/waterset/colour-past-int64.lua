colour = { 1e30, -1e30, 3e38, -3e38 }
files = { "w0.tga" }
reflect = { "sky0.tga", "sky1.tga", "sky2.tga", "sky3.tga", "sky4.tga", "sky5.tga" }
