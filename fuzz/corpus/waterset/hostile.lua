speed = -1
repeats = 1e38
files = { "../../../Fuzz/w0.tga", "DATA:Art/w0.tga", "/etc/passwd", "w0.tga" }
reflect = { "sky0.tga", "../Fuzz/sky1.tga", "sky2.tga", "DATA:sky3.tga", "C:\\sky4.tga", "sky5.tga" }
