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

// Channels are reached by name through a handle of our own, given back at
// once: when the name was unknown the channel made for it goes again with
// that handle, so a mistyped name leaves no empty graph behind.
class ChannelByName {
public:
    explicit ChannelByName(const char* name) : m_handle(StatGraph::ChannelCreate(name)) {}
    ~ChannelByName() { StatGraph::ChannelDestroy(m_handle); }
    ChannelByName(const ChannelByName&) = delete;
    ChannelByName& operator=(const ChannelByName&) = delete;
    StatGraph::Handle Get() const { return m_handle; }

private:
    StatGraph::Handle m_handle;
};

int Channel(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "statgraph_channel", 2);
    const char* name = LuaLibArgs::GetString(state, 1, "statgraph_channel");
    const bool on = LuaLibArgs::GetBool(state, 2, "statgraph_channel");
    ChannelByName channel(name);
    StatGraph::ChannelEnable(channel.Get(), on);
    return 0;
}

int ChannelEnabled(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "statgraph_channelenabled", 1);
    const char* name = LuaLibArgs::GetString(state, 1, "statgraph_channelenabled");
    bool enabled = false;
    {
        ChannelByName channel(name);
        enabled = StatGraph::ChannelEnabled(channel.Get());
    }
    LuaLibArgs::PushBool(state, enabled);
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
