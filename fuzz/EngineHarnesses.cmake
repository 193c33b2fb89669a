# Harnesses for the engine's readers of outside input.
gravetide_fuzz(chunky DEPS engine_file engine_debug)
gravetide_fuzz(sessiondescvalues DEPS engine_gamespy engine_debug)
gravetide_fuzz(archive DEPS engine_file engine_debug)
gravetide_fuzz(ini DEPS engine_util engine_debug)
gravetide_fuzz(luadata DEPS engine_script engine_file engine_debug)
# Wide-string arguments of script functions.
gravetide_fuzz(widestring DEPS engine_script engine_debug)
# Entity blueprint files of the simulation stand-in.
gravetide_fuzz(entityblueprint DEPS engine_sim engine_script engine_file engine_debug)
# Mission scripts: rules, events and their waits.
gravetide_fuzz(missionscript DEPS engine_sim engine_script engine_debug math)
# The running mission script's state in saved games.
gravetide_fuzz(missionsave DEPS engine_sim engine_script engine_file engine_debug)
gravetide_fuzz(loctable DEPS engine_loc engine_debug)
gravetide_fuzz(tga DEPS renderanim engine_file engine_debug)
gravetide_fuzz(imagechunk DEPS renderanim engine_file engine_debug)
gravetide_fuzz(imagedds DEPS renderanim engine_file engine_debug)
gravetide_fuzz(imagejpg DEPS renderanim engine_file engine_debug)
gravetide_fuzz(imagebmp DEPS renderanim engine_file engine_debug)
gravetide_fuzz(imagebw DEPS renderanim engine_file engine_debug)
gravetide_fuzz(movie DEPS engine_movie engine_debug)
# The Steam stand-in's ticket signing key file.
gravetide_fuzz(ticketkey DEPS engine_steam engine_debug)
# Input files replayed into the platform's input queue.
gravetide_fuzz(inputreplay DEPS engine_plat engine_debug)
# Typed text from the display editing the text capture's line.
gravetide_fuzz(textcapture DEPS engine_plat engine_debug)
# Input events routed through the widget library's screens and widgets.
gravetide_fuzz(uievents DEPS engine_ui engine_plat engine_util engine_debug)
# Screen files: the widgets of a screen.
gravetide_fuzz(screenfile DEPS engine_ui engine_script engine_file engine_debug)
# The Flash-UI kit's movie files: elements, functions, the pointer.
gravetide_fuzz(flashmovie DEPS engine_gfx engine_script engine_file engine_debug)

# Texture chunks (older and newer TXTR forms) and the texture writers.
gravetide_fuzz(texturechunk DEPS renderanim vantix engine_file engine_debug)
# The OpenGL driver's decoder of S3TC texture blocks.
gravetide_fuzz(s3tcblocks DEPS vantix_gl)

# Animation event files (EVCT folders of EVNT chunks), their trigger
# substitution and their writer.
gravetide_fuzz(eventfile DEPS renderanim engine_util engine_file engine_debug)
gravetide_fuzz(motionlist DEPS renderanim engine_util engine_file engine_debug)
gravetide_fuzz(actiontree DEPS renderanim engine_util engine_file engine_debug)
gravetide_fuzz(blueprint DEPS renderanim engine_util engine_file engine_debug)

# Render model streams (MXGM v3 with shaders, skeleton, mesh group, markers,
# cameras and anims) and their writer; shared shader files (SHRF).
gravetide_fuzz(rendermodel DEPS renderanim vantix engine_util engine_file engine_debug)
gravetide_fuzz(sharedshader DEPS renderanim vantix engine_util engine_file engine_debug)
# Legacy model files (".sgm" with an ".ebp" blueprint after it), or the
# skeleton folder SKEL v3 and anim folders ANIM v2 alone, and their writers.
gravetide_fuzz(legacymodel DEPS renderanim vantix engine_util engine_file engine_debug)
