#include "Engine/Sound/SoundLuaLib.h"

#include "Engine/Script/StaticLuaLibrary.h"
#include "Engine/Sound/SoundInterface.h"

#include <iterator>

const char* const LUALIB_SEINTERFACE = "lua_seinterface";

namespace {

int PauseAll(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "se_pauseall", 0);
    se::Interface::PauseAllChannels(0.0f);
    return 0;
}

int ResumeAll(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "se_resumeall", 0);
    se::Interface::ResumeAllChannels(0.0f);
    return 0;
}

int StopAll(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "se_stopall", 0);
    se::Interface::StopAllChannels(0.0f);
    return 0;
}

int ChannelsInUse(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "se_channelsinuse", 0);
    LuaLibArgs::PushNumber(state, se::Interface::GetChannelsInUse());
    return 1;
}

// The library clamps the level.
void SetLevel(lua_State* state, const char* function, se::Category category)
{
    LuaLibArgs::CheckCount(state, function, 1);
    se::Interface::SetCategoryLevel(category, LuaLibArgs::GetFloat(state, 1, function));
}

int EffectsLevel(lua_State* state)
{
    SetLevel(state, "se_effectslevel", se::Category::Effects);
    return 0;
}

int SpeechLevel(lua_State* state)
{
    SetLevel(state, "se_speechlevel", se::Category::Speech);
    return 0;
}

const LuaBinding::StaticBound kFunctions[] = {
    {"se_pauseall", &PauseAll},           {"se_resumeall", &ResumeAll},       {"se_stopall", &StopAll},
    {"se_channelsinuse", &ChannelsInUse}, {"se_effectslevel", &EffectsLevel}, {"se_speechlevel", &SpeechLevel},
};

StaticLuaLibrary g_soundLuaLib(LUALIB_SEINTERFACE, kFunctions, std::size(kFunctions));

} // namespace
