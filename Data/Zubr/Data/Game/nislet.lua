-- How long a line of speech stays up when it has no sound of its own: the
-- word count times the seconds a word, between the shortest and the longest
-- time (seconds). Without a "Speech_GlobalSFXVolume" the effects keep their
-- level while a line plays.
PHS_minSpeechTime = 2.5
PHS_maxSpeechTime = 14.0
PHS_secsPerWord = 0.35
