#pragma once
// The sound library's script library, by the name a script state registers
// it under (LuaConfig::RegisterLibrary); a global library object that is in
// LuaLibMan from before main until exit in any program that uses the name.
// Every function acts on the library directly (se::Interface), not on the
// program's sound manager (the channel functions find nothing to act on
// before Setup):
//   se_pauseall()            pauses every pausable channel (PauseAllChannels)
//   se_resumeall()           resumes them (ResumeAllChannels)
//   se_stopall()             stops every channel (StopAllChannels)
//   se_channelsinuse() -> number
//   se_effectslevel(level)   level of the effects category, clamped to 0..1
//   se_speechlevel(level)    level of the speech category, clamped to 0..1
// Fades are 0. A wrong argument count or type ends the calling script with
// the binding library's error text.
extern const char* const LUALIB_SEINTERFACE;
