/*
 * Gives Lua scripts six functions over se::Interface, each a thin wrapper that makes one library
 * call with a fixed fade or category. The table pairs script names with wrappers, and the global
 * object offers them as one library.
 */
#include "Engine/Sound/SoundLuaLib.h"

#include "Engine/Script/StaticLuaLibrary.h"
#include "Engine/Sound/SoundInterface.h"

const char* const LUALIB_SEINTERFACE = "lua_seinterface";

namespace {

void PauseAll()
{
    se::Interface::PauseAllChannels(0.0f);
}

void ResumeAll()
{
    se::Interface::ResumeAllChannels(0.0f);
}

void StopAll()
{
    // The channels end, and their end callbacks run, at the next Update, not inside the script
    // call.
    se::Interface::StopAllChannels(0.0f);
}

int32_t ChannelsInUse()
{
    return se::Interface::GetChannelsInUse();
}

// The library clamps the levels.
void EffectsLevel(float level)
{
    se::Interface::SetCategoryLevel(se::Category::Effects, level);
}

void SpeechLevel(float level)
{
    se::Interface::SetCategoryLevel(se::Category::Speech, level);
}

const LuaBinding::Function kFunctions[] = {
    {"se_pauseall", &PauseAll},           {"se_resumeall", &ResumeAll},       {"se_stopall", &StopAll},
    {"se_channelsinuse", &ChannelsInUse}, {"se_effectslevel", &EffectsLevel}, {"se_speechlevel", &SpeechLevel},
};

StaticLuaLibrary g_soundLuaLib(LUALIB_SEINTERFACE, kFunctions);

} // namespace
