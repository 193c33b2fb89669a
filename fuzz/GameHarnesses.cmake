# The game-level harnesses: one per reader of outside input.
gravetide_fuzz(recording DEPS gameobj gamesetup simulation engine_file engine_debug)
gravetide_fuzz(worldcommand DEPS gameobj engine_sim engine_debug)
gravetide_fuzz(gamemessage DEPS gameobj engine_file engine_debug)
gravetide_fuzz(modmessage DEPS gameobj engine_file engine_debug)
gravetide_fuzz(synccommand DEPS gameobj engine_file engine_debug)
gravetide_fuzz(p2pmessage DEPS gameobj engine_debug)
gravetide_fuzz(profile DEPS gamesetup engine_file engine_debug)
gravetide_fuzz(teamcolour DEPS gamesetup engine_file engine_debug)
gravetide_fuzz(teampattern DEPS gamesetup renderanim engine_mathbox engine_file engine_debug)
gravetide_fuzz(scenario DEPS simulation engine_sim engine_file engine_debug)
gravetide_fuzz(campaignsave DEPS simulation engine_file engine_debug)
gravetide_fuzz(modulefile DEPS gamesetup engine_debug)
gravetide_fuzz(gail DEPS gameobj engine_sim engine_file engine_debug)
gravetide_fuzz(nislet DEPS simulation engine_file engine_debug)
gravetide_fuzz(cameraattributes DEPS simulation engine_util engine_debug)
gravetide_fuzz(meleetuning DEPS simvis engine_script engine_file engine_debug)
gravetide_fuzz(zubrstate DEPS zubr_rules engine_file engine_debug)
# The sample rules' campaign state inside campaign saves.
gravetide_fuzz(zubrcampaign DEPS zubr_rules engine_file engine_debug)
gravetide_fuzz(zarvstate DEPS gameobj engine_sim engine_file engine_debug)
gravetide_fuzz(airemotetool DEPS gameobj engine_sim engine_debug)
gravetide_fuzz(onlinetext DEPS corvex_core engine_debug)
gravetide_fuzz(serveraddress DEPS corvex_core engine_debug)
gravetide_fuzz(binarystream DEPS corvex_core engine_debug)
gravetide_fuzz(jsonstream DEPS corvex_core engine_debug)
gravetide_fuzz(statsrecords DEPS corvex_core engine_debug)
gravetide_fuzz(statsreport DEPS corvex_core engine_debug)
gravetide_fuzz(checksumrecords DEPS corvex_core engine_debug)
gravetide_fuzz(logintokenreply DEPS corvex_core engine_debug)
gravetide_fuzz(patchcheckreply DEPS corvex_core engine_debug)
gravetide_fuzz(httpreply DEPS corvex_core engine_debug)
gravetide_fuzz(sessionmessage DEPS corvex_session engine_debug)
gravetide_fuzz(advertisementmessages DEPS corvex_session engine_debug)
gravetide_fuzz(matchmessages DEPS corvex_core engine_debug)
gravetide_fuzz(chatfilter DEPS corvex_core engine_debug)
gravetide_fuzz(onlinerecords DEPS corvex_core engine_debug)
gravetide_fuzz(lanadvertisementlist DEPS corvex_core engine_debug)
gravetide_fuzz(sessiondatagram DEPS corvex_session engine_debug)
gravetide_fuzz(jointicket DEPS corvex_session engine_debug)
gravetide_fuzz(addresslist DEPS corvex_session engine_debug)
gravetide_fuzz(matchmember DEPS corvex_match engine_debug)
gravetide_fuzz(servicerecords DEPS corvex_core engine_debug)
gravetide_fuzz(itemnotifications DEPS corvex_core engine_debug)
# The bounded, secret-free log text of a web reply.
gravetide_fuzz(replylog DEPS corvex_core engine_debug)
gravetide_fuzz(advertisementslots DEPS corvex_core engine_debug)
# The slot string's binary form, raw or compressed.
gravetide_fuzz(slotstring DEPS corvex_core engine_debug)
gravetide_fuzz(matchhosted DEPS corvex_core engine_debug)
# The replies of the party's web calls.
gravetide_fuzz(partyreplies DEPS corvex_core engine_debug)
gravetide_fuzz(invitationreplies DEPS corvex_core engine_debug)
gravetide_fuzz(userstatusreply DEPS corvex_core engine_debug)
gravetide_fuzz(offlineitemfile DEPS corvex_core engine_debug)
gravetide_fuzz(loginreplies DEPS corvex_worldwide corvex_core engine_debug)
gravetide_fuzz(notificationbatch DEPS corvex_worldwide corvex_core engine_debug)
gravetide_fuzz(relayhub DEPS gravetide_relay_server engine_debug)
gravetide_fuzz(onlinerequest DEPS gravetide_online_service engine_debug)
gravetide_fuzz(notificationbody DEPS gravetide_online_service engine_debug)
# The bytes of a request as the service reads them off its socket.
gravetide_fuzz(onlinehttprequest DEPS gravetide_online_service engine_debug)
# The party calls of the online service.
gravetide_fuzz(partycalls DEPS gravetide_online_service engine_debug)
gravetide_fuzz(patchofferfile DEPS gravetide_online_service engine_debug)
# The relationship calls of the online service.
gravetide_fuzz(relationshipcalls DEPS gravetide_online_service engine_debug)
# The chat calls of the online service.
gravetide_fuzz(chatcalls DEPS gravetide_online_service engine_debug)
# The automatch and invitation calls of the online service.
gravetide_fuzz(automatchcalls DEPS gravetide_online_service engine_debug)
# The clan calls of the online service.
gravetide_fuzz(clancalls DEPS gravetide_online_service engine_debug)
gravetide_fuzz(lobbymessage DEPS lobby engine_debug)
gravetide_fuzz(lanannouncement DEPS lobby engine_debug)
gravetide_fuzz(versionstring DEPS lobby engine_debug)
gravetide_fuzz(lobbytypedtext DEPS lobby engine_debug)
gravetide_fuzz(lognames DEPS lualibs engine_script engine_file engine_debug)
gravetide_fuzz(fxdefinition DEPS fx engine_script engine_file engine_debug)
gravetide_fuzz(typeface DEPS font renderanim vantix engine_util engine_plat engine_win engine_file engine_debug)
gravetide_fuzz(terrainchunks DEPS simulation engine_file engine_debug math)
gravetide_fuzz(decalchunk DEPS simulation engine_file engine_debug math)
gravetide_fuzz(waterset DEPS simulation renderanim vantix engine_script engine_file engine_debug)
gravetide_fuzz(cursorlist DEPS gameobj_gui engine_script engine_file engine_debug)
# The front end's start-up movie list.
gravetide_fuzz(startupmovies DEPS frontend engine_script engine_file engine_debug)
gravetide_fuzz(credits DEPS frontend engine_script engine_file engine_debug)
gravetide_fuzz(patchoffer DEPS frontend)
gravetide_fuzz(rememberedlogin DEPS frontend)
# The online lobby and team forms: news, rooms, saved teams and friends.
gravetide_fuzz(onlinelobbytexts DEPS frontend)
gravetide_fuzz(armycolours DEPS frontend engine_script engine_file engine_debug)
# A profile's preferences and a scene file's light, as the menus read them.
gravetide_fuzz(frontenddata DEPS frontend gamesetup engine_script engine_file engine_debug)
# Intel events' sound folders from mission scripts, and speech times.
gravetide_fuzz(intelevent DEPS gameobj_gui engine_debug)
# The speech timing file a mod ships.
gravetide_fuzz(speechtiming DEPS gameobj_gui engine_script engine_debug)
# The tiles the world view's capture composites read back.
gravetide_fuzz(capturetiles DEPS gameobj_gui engine_file engine_debug)
gravetide_fuzz(animatorblueprint DEPS simvis renderanim engine_sim engine_file engine_debug)
gravetide_fuzz(decoratorsettings DEPS simvis renderanim vantix engine_file engine_debug)
# Mission scripts' texts through the localisation library.
gravetide_fuzz(scriptwidetext DEPS lualibs engine_script engine_loc engine_debug)
# Movie, fade and message names mission scripts give the screen functions.
gravetide_fuzz(missionnames DEPS lualibs engine_script engine_debug)
# Keyframe texts and fade colours mission scripts give the cinematic library.
gravetide_fuzz(nisletframes DEPS lualibs simulation engine_sim engine_script engine_debug)
# Action names mission scripts give the animator library.
gravetide_fuzz(animatoractions DEPS lualibs simvis renderanim engine_sim engine_script engine_debug)
# Text the developer console prints and the lines typed into it.
gravetide_fuzz(consoletext DEPS lualibs engine_plat engine_win engine_debug)
# Mission-script values as the developer's value watcher shows them.
gravetide_fuzz(scriptwatch DEPS lualibs engine_script engine_debug)
gravetide_fuzz(joincustomdata DEPS corvex_core engine_debug)
# The certificate file the start-up splits into the blocks the online client trusts.
gravetide_fuzz(pemcertificates DEPS app corvex_core)
