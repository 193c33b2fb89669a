// The utility library's script libraries, driven from scripts in a real Lua
// state: statistics graphs and the resource warehouse.
#include "Engine/Util/UtilLuaLibs.h"

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Util/StatGraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A state with one of the libraries registered; deregistered again at the
// end so that a test sees the globals go.
class UtilLuaLibTest : public ::testing::Test {
protected:
    // The ASSERTs return from this helper only; the calling test runs on and fails later at its
    // first script.
    void Register(const char* library)
    {
        ASSERT_NE(LuaLibMan::FindLibrary(library), nullptr) << library;
        ASSERT_TRUE(lua.RegisterLibrary(library));
    }
    bool Run(const std::string& script) { return lua.RunString(script.c_str(), false); }
    // Gives an empty string when GetString writes nothing, so a missing global shows up as a
    // failed comparison.
    std::string String(const char* name)
    {
        std::string text;
        lua.GetString(name, text);
        return text;
    }

    LuaConfig lua{"test"};
};

// A script that must fail, with a part of the error message it has to leave.
struct BadCall {
    const char* script;
    const char* error;
};

// Looks for the message as a substring, because Lua puts the chunk name and line in front of
// errors. The actual message is printed on a mismatch.
void ExpectRefused(LuaConfig& lua, const BadCall& c)
{
    SCOPED_TRACE(c.script);
    EXPECT_FALSE(lua.RunString(c.script, false));
    EXPECT_NE(lua.GetLastError().find(c.error), std::string::npos) << lua.GetLastError();
}

TEST_F(UtilLuaLibTest, StatGraphShowsGraphsAndSwitchesChannelsByName)
{
    Register(LUALIB_STATGRAPH);
    const StatGraph::Handle frame = StatGraph::ChannelCreate("frameTime");
    StatGraph::SetVisible(false);

    ASSERT_TRUE(Run("statgraph_show(true) shown = statgraph_isshown()")) << lua.GetLastError();
    EXPECT_TRUE(StatGraph::IsVisible());
    EXPECT_TRUE(lua.GetBoolean("shown"));
    // The number 0 is taken as false, as in C. Plain Lua counts 0 as true, so this conversion is
    // the library's own.
    ASSERT_TRUE(Run("statgraph_show(0)"));
    EXPECT_FALSE(StatGraph::IsVisible());

    ASSERT_TRUE(Run("statgraph_channel('frameTime', true) on = statgraph_channelenabled('frameTime')"));
    EXPECT_TRUE(StatGraph::ChannelEnabled(frame));
    EXPECT_TRUE(lua.GetBoolean("on"));
    ASSERT_TRUE(Run("statgraph_channel('frameTime', false)"));
    EXPECT_FALSE(StatGraph::ChannelEnabled(frame));
    EXPECT_NE(StatGraph::ChannelGet(frame), nullptr) << "the subsystem's channel stays";

    // A name no subsystem made: reported off, and no channel is left
    // behind (a later channel of that name starts disabled).
    ASSERT_TRUE(Run("statgraph_channel('typo', true) typo = statgraph_channelenabled('typo')"));
    // The type is checked first so that a nil result cannot pass for false: the script must get a
    // real boolean.
    EXPECT_EQ(lua.GetType("typo"), LuaConfig::TypeBoolean);
    EXPECT_FALSE(lua.GetBoolean("typo"));
    // If the script call had made and enabled a channel, this create would only join it and find
    // it enabled.
    const StatGraph::Handle typo = StatGraph::ChannelCreate("typo");
    EXPECT_FALSE(StatGraph::ChannelEnabled(typo));
    StatGraph::ChannelDestroy(typo);

    const BadCall bad[] = {
        {"statgraph_show()", "Invalid number of arguments in call to 'statgraph_show': 1 expected, 0 given"},
        {"statgraph_show('yes')", "Invalid parameter 1 in call to 'statgraph_show': bool expected"},
        {"statgraph_channel({}, true)", "Invalid parameter 1 in call to 'statgraph_channel': const char* expected"},
        {"statgraph_channel('frameTime', 'on')", "Invalid parameter 2 in call to 'statgraph_channel': bool expected"},
    };
    for (const BadCall& c : bad) ExpectRefused(lua, c);
    // The last bad call had a valid channel name and a wrong second argument; it was refused
    // without switching the channel.
    EXPECT_FALSE(StatGraph::ChannelEnabled(frame));

    ASSERT_TRUE(lua.DeRegisterLibrary(LUALIB_STATGRAPH));
    // A nil global shows that deregistering took the function out of the Lua state.
    EXPECT_EQ(lua.GetType("statgraph_show"), LuaConfig::TypeNil);
    StatGraph::ChannelDestroy(frame);
}

struct Thing : Inv::NamedResource {};

class ThingType final : public Inv::ResourceTypeInfo {
public:
    explicit ThingType(const char* name) : m_name(name) {}
    const char* GetTypeName() const override { return m_name; }

private:
    // Keeps the pointer without copying, so the text must outlive the type; the tests pass
    // literals.
    const char* m_name;
};

std::unique_ptr<Inv::NamedResource> MakeThing(const char* name)
{
    auto thing = std::make_unique<Thing>();
    thing->SetName(name);
    return thing;
}

TEST_F(UtilLuaLibTest, InventoryListsCountsAndFlushesTheWarehouse)
{
    Register(LUALIB_INVENTORY);
    // No warehouse: nothing to list or flush.
    ASSERT_TRUE(Run("n = inv_count() t = inv_list() f = inv_flush() empty = #t")) << lua.GetLastError();
    // A count of 0 and a table of length 0, not an error: scripts may call the library before a
    // warehouse is set up.
    EXPECT_EQ(lua.GetNumber("n"), 0.0);
    EXPECT_EQ(lua.GetNumber("empty"), 0.0);
    EXPECT_EQ(lua.GetNumber("f"), 0.0);

    Inv::Warehouse::Setup();
    const ThingType texture("Texture");
    const ThingType shader("Shader");
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    Inv::Resource* kept = warehouse.AddResource(MakeThing("art/b"), texture);
    ASSERT_NE(kept, nullptr);
    // The one reference that keeps "art/b" through the flush below; the other two resources stay
    // at zero.
    kept->AddRef();
    ASSERT_NE(warehouse.AddResource(MakeThing("art/a"), texture), nullptr);
    ASSERT_NE(warehouse.AddResource(MakeThing("solid"), shader), nullptr);

    ASSERT_TRUE(Run("n = inv_count() t = inv_list() count = #t a = t[1] b = t[2] c = t[3]")) << lua.GetLastError();
    EXPECT_EQ(lua.GetNumber("n"), 3.0);
    EXPECT_EQ(lua.GetNumber("count"), 3.0);
    // The list is sorted by type and then by name, not by order of adding: "Shader" comes before
    // "Texture", and art/a before art/b although it was added later. The number in brackets is the
    // reference count.
    EXPECT_EQ(String("a"), "Shader: solid (0)");
    EXPECT_EQ(String("b"), "Texture: art/a (0)");
    EXPECT_EQ(String("c"), "Texture: art/b (1)");

    ASSERT_TRUE(Run("f = inv_flush() n = inv_count()"));
    // Two of three go, art/a and solid, both without references. The flush returns how many it
    // dropped.
    EXPECT_EQ(lua.GetNumber("f"), 2.0);
    EXPECT_EQ(lua.GetNumber("n"), 1.0);
    EXPECT_EQ(warehouse.FindNamedResource("art/b", texture), kept);

    ExpectRefused(lua, {"inv_flush(1)", "Invalid number of arguments in call to 'inv_flush': 0 expected, 1 given"});
    // Gives the reference back while the warehouse still exists; after Shutdown the pointer would
    // be dangling.
    kept->Release();
    Inv::Warehouse::Shutdown();
}

} // namespace
