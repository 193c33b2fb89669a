Sound = { VolumeSfx = 0.5, VolumeVoice = 2, VolumeMusic = 0.25 }
campaign_played_order = true
favourite = 7
