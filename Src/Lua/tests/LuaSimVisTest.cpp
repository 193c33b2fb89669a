// The library "simvis" called from Lua with good and bad arguments, on the
// handlers registered with SimVis; what it prints is caught by a print of
// the test's own.
#include "Src/Lua/ScriptLibraries.h"

#include "Engine/Script/LuaConfig.h"
#include "simvis/AnimatorHandler.h"
#include "simvis/DebugHandlers.h"
#include "simvis/EffectHandlers.h"
#include "simvis/ObjectHandlers.h"
#include "simvis/SimVis.h"

#include "Src/Lua/tests/PrintedLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Gives each test a script state with the library and five handlers that SimVis does not know yet;
// AddAll registers them when a test wants them. SimVis is handed plain pointers to members, so
// TearDown takes them out before the members are destroyed.
class SimVisLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimVis::Create(false));
        ASSERT_TRUE(state.RegisterLibrary("simvis"));
        ASSERT_TRUE(luatest::CapturePrints(state));
    }
    void TearDown() override
    {
        state.DeRegisterLibrary("simvis");
        // Runs for tests that never called AddAll too, and must come before Destroy because it
        // reaches SimVis through Instance().
        Remove();
        SimVis::Destroy();
        // The occlusion switch is static and not part of the handler object here, so a value left
        // by one test would still be there in the next.
        AnimatorHandler::SetOcclusionShown(true);
    }
    // As the world view adds them: the script markers' view off.
    void AddAll()
    {
        // The toggle test counts on this: its first flip has to turn the markers on.
        markers.SetEnabled(false);
        for (SimVisHandler* handler : Handlers()) SimVis::Instance()->AddHandler(handler);
    }
    void Remove()
    {
        for (SimVisHandler* handler : Handlers()) SimVis::Instance()->RemoveHandler(handler);
    }
    // Not in frame order: the decorators at 2.0 come before the markers at 1.0, so the list test
    // can tell sorting from the order of adding.
    std::vector<SimVisHandler*> Handlers() { return {&decorators, &markers, &shadows, &animators, &volumes}; }
    // A failed assertion here leaves Run alone; the test that called it goes on.
    void Run(const std::string& line) { ASSERT_TRUE(state.RunString(line.c_str())) << line; }
    // The lines printed since the last call.
    std::vector<std::string> Printed() { return luatest::TakePrintedLines(state); }
    // The result of a call as text ("nil" when it returns nothing).
    std::string Result(const std::string& call)
    {
        // A call without results assigns nil, which also wipes the value of the call before.
        Run("result = " + call);
        // Type 0 is Lua's nil. What is neither boolean nor nil becomes "other", which matches no
        // text the tests expect.
        if (state.GetType("result") != LuaConfig::TypeBoolean) return state.GetType("result") == 0 ? "nil" : "other";
        return state.GetBoolean("result") ? "true" : "false";
    }

    // Declared before the state, so the libraries exist before it is built and outlive it.
    ScriptLibraries libraries;
    LuaConfig state{"console"};
    DecoratorHandler decorators;
    MarkersHandler markers;
    ShadowHandler shadows;
    AnimatorHandler animators;
    BoundVolumeHandler volumes;
};

using Lines = std::vector<std::string>;

TEST_F(SimVisLibTest, ListPrintsTheHandlersInFrameOrderWithTheirOrderValues)
{
    Run("simvis_list()");
    EXPECT_EQ(Printed(), Lines{"No channels to list"});
    AddAll();
    Run("simvis_list()");
    // The outer parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(Printed(),
              (Lines{"Channels", "--------", "markers_handler : 1.000000", "AnimatorHandler : 1.100000",
                     "ShadowHandler : 1.350000", "DecoratorHandler : 2.000000", "BoundVolumeHandler : 11.000000"}));
}

TEST_F(SimVisLibTest, ToggleFlipsAHandlerFoundByNameIgnoringCase)
{
    AddAll();
    ASSERT_FALSE(markers.IsEnabled());
    // The result is the state after the flip: "true" when the markers went from off to on, "false"
    // on the way back.
    EXPECT_EQ(Result("simvis_toggle('markers_handler')"), "true");
    EXPECT_TRUE(markers.IsEnabled());
    EXPECT_EQ(Result("simvis_toggle('MARKERS_HANDLER')"), "false");
    EXPECT_FALSE(markers.IsEnabled());
    EXPECT_TRUE(Printed().empty());

    struct Case {
        std::string call;
        Lines printed;
    };
    const std::string longName(300, 'x');
    // Of the 300 x's the first 255 are reported. The padded name has 15 letters and 250 spaces,
    // 265 in all, so the cut at 255 leaves the name and 240 spaces.
    const Case cases[] = {
        {"simvis_toggle()", {"simvis_toggle( \"channel name\" )"}},
        {"simvis_toggle({})", {"simvis_toggle( \"channel name\" )"}},
        {"simvis_toggle('nothing')", {"unable to find channel 'nothing'"}},
        {"simvis_toggle(5)", {"unable to find channel '5'"}}, // a number reads as a string
        // Names beyond the bound are reported shortened, never looked up.
        {"simvis_toggle('" + longName + "')", {"unable to find channel '" + std::string(255, 'x') + "'"}},
        {"simvis_toggle('markers_handler" + std::string(250, ' ') + "')",
         {"unable to find channel 'markers_handler" + std::string(240, ' ') + "'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call.substr(0, 40));
        // A failed call gives nil and not false, since false already means "now switched off".
        EXPECT_EQ(Result(c.call), "nil");
        EXPECT_EQ(Printed(), c.printed);
    }
    EXPECT_FALSE(markers.IsEnabled());
}

TEST_F(SimVisLibTest, ShadowToggleFollowsItsNumber)
{
    Run("shadow_toggle()"); // no handler: silent
    EXPECT_TRUE(Printed().empty());
    AddAll();
    struct Step {
        const char* line;
        bool enabled, volumes, maps, blobs;
    };
    // Read instead of assumed: the table gives these three as unchanged or flipped. The enabled
    // column is fixed and counts on the shadows being on at the start.
    const bool v = shadows.GetShadowVolumes(), m = shadows.GetDrawShadowMaps(), b = shadows.GetDrawBlobs();
    // Each step starts where the one before ended. The first six turn the handler off and on in
    // turn; 3, 4 and 5 leave it on and flip one drawing flag each. Numbers too large for an
    // integer and text act like a call without argument: on to off, off to on, on to off.
    const Step steps[] = {
        {"shadow_toggle()", false, v, m, b},
        {"shadow_toggle(1)", true, v, m, b},
        {"shadow_toggle(-1)", false, v, m, b},
        {"shadow_toggle(6)", true, v, m, b},
        {"shadow_toggle(2)", false, v, m, b},
        {"shadow_toggle(1.9)", true, v, m, b},
        {"shadow_toggle(3)", true, !v, m, b},
        {"shadow_toggle(4)", true, !v, !m, b},
        {"shadow_toggle(5)", true, !v, !m, !b},
        {"shadow_toggle(1e300)", false, !v, !m, !b},
        {"shadow_toggle(-1e300)", true, !v, !m, !b},
        {"shadow_toggle('x')", false, !v, !m, !b},
        {"shadow_debug() shadow_detail()", false, !v, !m, !b},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        Run(s.line);
        EXPECT_EQ(shadows.IsEnabled(), s.enabled);
        EXPECT_EQ(shadows.GetShadowVolumes(), s.volumes);
        EXPECT_EQ(shadows.GetDrawShadowMaps(), s.maps);
        EXPECT_EQ(shadows.GetDrawBlobs(), s.blobs);
    }
    // Arguments of the wrong kind or size pass without a message too.
    EXPECT_TRUE(Printed().empty());
}

TEST_F(SimVisLibTest, HandlerSwitchesTakeANumberOrFlipAndReportAMissingHandler)
{
    struct Switch {
        const char* function;
        const char* handler;
        std::function<bool()> read;
    };
    const Switch switches[] = {
        {"subvolume_toggle", "BoundVolumeHandler", [this] { return volumes.GetSubVolumes(); }},
        {"animator_toggle_occlusion", "AnimatorHandler", [] { return AnimatorHandler::IsOcclusionShown(); }},
        {"animator_debug", "AnimatorHandler", [this] { return animators.GetDepthDebug(); }},
        {"ingame_select_ui_toggle", "DecoratorHandler", [this] { return decorators.IsSelectionOutlinesOn(); }},
        {"ingame_stats_toggle", "DecoratorHandler", [this] { return decorators.IsDecoratorsOn(); }},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.function);
        const bool before = s.read();
        // The missing handler has to be named in the message and the value left as it was.
        Run(std::string(s.function) + "()");
        EXPECT_EQ(Printed(), Lines{std::string("Handler '") + s.handler + "' not found."});
        EXPECT_EQ(s.read(), before);
    }
    AddAll();
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.function);
        const std::string f = s.function;
        // Zero gives a known start whatever the value was, and the second zero shows that it sets
        // and does not flip. From off, no argument turns it on, text turns it off and -2 turns it
        // on again.
        Run(f + "(0)");
        EXPECT_FALSE(s.read());
        Run(f + "(0)"); // stays off
        EXPECT_FALSE(s.read());
        Run(f + "()");
        EXPECT_TRUE(s.read());
        Run(f + "('no')"); // not a number: flips
        EXPECT_FALSE(s.read());
        Run(f + "(-2)");
        EXPECT_TRUE(s.read());
        EXPECT_TRUE(Printed().empty());
    }
}

// The two drawing switches of the animator pass take no argument: each
// call flips them.
TEST_F(SimVisLibTest, TheAnimatorsDrawingSwitchesFlip)
{
    Run("animator_toggle_draw_distance_to_camera()");
    EXPECT_EQ(Printed(), Lines{"Handler 'AnimatorHandler' not found."});
    AddAll();
    const struct {
        const char* function;
        std::function<bool()> read;
    } switches[] = {
        {"animator_toggle_draw_distance_to_camera", [this] { return animators.GetDrawDistance(); }},
        {"animator_toggle_draw_animator_state", [this] { return animators.GetDrawAnimatorState(); }},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.function);
        // Two flips lead back to the start, so the test need not know the default.
        const bool before = s.read();
        Run(std::string(s.function) + "(0)"); // an argument changes nothing: still a flip
        EXPECT_EQ(s.read(), !before);
        Run(std::string(s.function) + "()");
        EXPECT_EQ(s.read(), before);
    }
}

TEST_F(SimVisLibTest, MouseOverSwitchAndTheFunctionsWithoutTheirManagersDoNothingHarmful)
{
    // This switch is read from LuaSimVis itself and not from a handler, so the test works without
    // AddAll.
    ASSERT_TRUE(LuaSimVis::IsMouseOverStatsOn());
    Run("ingame_stats_mouseover_toggle()");
    EXPECT_FALSE(LuaSimVis::IsMouseOverStatsOn());
    Run("ingame_stats_mouseover_toggle(3)");
    EXPECT_TRUE(LuaSimVis::IsMouseOverStatsOn());
    Run("ingame_stats_mouseover_toggle(0)");
    EXPECT_FALSE(LuaSimVis::IsMouseOverStatsOn());
    // Leaves the switch on, as the first assertion of this test expects to find it; TearDown does
    // not put it back.
    Run("ingame_stats_mouseover_toggle(1)");
    // No effect manager, no camera manager: nothing happens.
    Run("simvis_fx_refresh() camera_info()");
    EXPECT_TRUE(Printed().empty());
}

} // namespace
