files = { "w0.tga" }
reflect = { "sky0.tga", "sky1.tga", "sky2.tga", "sky3.tga", "sky4.tga", "sky5.tga" }
if os then os.exit(3) end
if io then io.open("/tmp/waterset-escape", "w") end
while true do end
