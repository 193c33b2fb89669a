-- The look of the input method's windows (candidate list, composition
-- string, input-mode symbol). Colours are { red, green, blue, alpha }, each
-- 0 to 255; heights, translucence and placement are whole numbers 0 to 255.
-- Every entry is required.

symbolcolor = { 40, 40, 40, 220 }
symbolcolortext = { 255, 255, 255, 255 }
symbolheight = 18
symboltranslucence = 200
symbolplacement = 0

candcolorbase = { 24, 24, 24, 230 }
candcolorborder = { 160, 140, 96, 255 }
candcolortext = { 235, 225, 200, 255 }

compcolorinput = { 255, 255, 255, 255 }
compcolortargetconv = { 255, 214, 96, 255 }
compcolorconverted = { 200, 200, 200, 255 }
compcolortargetnotconv = { 128, 192, 255, 255 }
compcolorinputerr = { 255, 64, 64, 255 }
comptranslucence = 220
compcolortext = { 255, 255, 255, 255 }
