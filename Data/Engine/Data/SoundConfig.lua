-- Playlist channel settings of the sound manager (music and ambient).
--   mute_volume: volume factor while a playlist is muted or ducked under an
--                interrupt sound (0 to 1)
--   mute_fade:   seconds over which muting and unmuting fade
--   stop_fade:   seconds over which a stopped track fades out
channel_settings = {
	mute_volume = 0.1,
	mute_fade = 0.5,
	stop_fade = 0.5,
}
