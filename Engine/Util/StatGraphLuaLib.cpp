// The script library LUALIB_STATGRAPH (see UtilLuaLibs.h).
#include "Engine/Util/UtilLuaLibs.h"

#include "Engine/Script/StaticLuaLibrary.h"
#include "Engine/Util/StatGraph.h"

const char* const LUALIB_STATGRAPH = "lua_statgraph";

namespace {

void Show(bool on)
{
    StatGraph::SetVisible(on);
}

bool IsShown()
{
    return StatGraph::IsVisible();
}

// Channels are only looked up by name: a mistyped name switches nothing
// and leaves no empty graph behind.
void Channel(const char* name, bool on)
{
    StatGraph::ChannelEnable(StatGraph::ChannelFind(name), on);
}

bool ChannelEnabled(const char* name)
{
    return StatGraph::ChannelEnabled(StatGraph::ChannelFind(name));
}

const LuaBinding::Function kFunctions[] = {
    {"statgraph_show", &Show},
    {"statgraph_isshown", &IsShown},
    {"statgraph_channel", &Channel},
    {"statgraph_channelenabled", &ChannelEnabled},
};

StaticLuaLibrary g_statGraphLuaLib(LUALIB_STATGRAPH, kFunctions);

} // namespace
