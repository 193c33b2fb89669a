// The script library LUALIB_STATGRAPH (see UtilLuaLibs.h).
#include "Engine/Util/UtilLuaLibs.h"

#include "Engine/Script/StaticLuaLibrary.h"
#include "Engine/Util/StatGraph.h"

#include <iterator>

const char* const LUALIB_STATGRAPH = "lua_statgraph";

namespace {

int Show(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "statgraph_show", 1);
    StatGraph::SetVisible(LuaLibArgs::GetBool(state, 1, "statgraph_show"));
    return 0;
}

int IsShown(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "statgraph_isshown", 0);
    LuaLibArgs::PushBool(state, StatGraph::IsVisible());
    return 1;
}

// Channels are only looked up by name: a mistyped name switches nothing
// and leaves no empty graph behind.
int Channel(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "statgraph_channel", 2);
    const char* name = LuaLibArgs::GetString(state, 1, "statgraph_channel");
    const bool on = LuaLibArgs::GetBool(state, 2, "statgraph_channel");
    StatGraph::ChannelEnable(StatGraph::ChannelFind(name), on);
    return 0;
}

int ChannelEnabled(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "statgraph_channelenabled", 1);
    const char* name = LuaLibArgs::GetString(state, 1, "statgraph_channelenabled");
    LuaLibArgs::PushBool(state, StatGraph::ChannelEnabled(StatGraph::ChannelFind(name)));
    return 1;
}

const LuaBinding::StaticBound kFunctions[] = {
    {"statgraph_show", &Show},
    {"statgraph_isshown", &IsShown},
    {"statgraph_channel", &Channel},
    {"statgraph_channelenabled", &ChannelEnabled},
};

StaticLuaLibrary g_statGraphLuaLib(LUALIB_STATGRAPH, kFunctions, std::size(kFunctions));

} // namespace
