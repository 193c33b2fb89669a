// The Lua value watcher over small script states: the rows it draws for
// each kind of value, what a filter keeps once it is added, the watcher's
// activation and selection, and its library "lualcwatcher" called from a
// global state (results and argument errors).
#include "Src/Lua/LCWatcher.h"

#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Src/GameObj/ScriptStateWatcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps the screen texts each display is given and whether it is shown.
class ShownTextsProxy final : public DebugRenderProxy {
public:
    // One recorded AddText2D call; display is the name of the display it was sent to.
    struct Text {
        float x, y;
        uint32_t colour;
        std::string text;
        std::string display;
    };

    void Render() override {}
    void GetDisplayNames(std::vector<const char*>&) const override {}
    void SetShown(const char* name, bool shown) override { shownFlags[name] = shown; }
    bool IsShown(const char* name) const override
    {
        // A name that was never set counts as hidden, so tests can check IsShown before the
        // watcher has called SetShown.
        auto found = shownFlags.find(name);
        return found != shownFlags.end() && found->second;
    }
    void SetTransient(const char*, bool) override {}
    bool IsTransient(const char*) const override { return true; }
    void SetAlwaysInFront(const char*, bool) override {}
    bool IsAlwaysInFront(const char*) const override { return false; }
    void ClearDisplay(const char*) override {}
    float GetTextHeight() const override { return 0.0f; }
    float GetTextWidth(const char*) const override { return 0.0f; }
    void AddText3D(const DebugRender::Text3D&, const char*) override {}
    void AddText2D(const DebugRender::Text2D& text, const char* name) override
    {
        // The strings are copied into the record, so rows can be compared after the drawing call
        // has returned.
        texts.push_back({text.x, text.y, text.colour, text.text, name});
    }
    void AddSphere(const DebugRender::Sphere&, const char*) override {}
    void AddCircle3D(const DebugRender::Circle3D&, const char*) override {}
    void AddCube(const DebugRender::Cube&, const char*) override {}
    void AddTriangle3D(const DebugRender::Triangle3D&, const char*) override {}
    void AddLine3D(const DebugRender::Line&, const char*) override {}
    void AddPoint3D(const DebugRender::Point3D&, const char*) override {}
    void AddEllipse2D(const DebugRender::Ellipse2D&, const char*) override {}
    void AddRect2D(const DebugRender::Rect2D&, const char*) override {}
    void AddTriangle2D(const DebugRender::Triangle2D&, const char*) override {}
    void AddLine2D(const DebugRender::Line2D&, const char*) override {}
    void AddPoint2D(const DebugRender::Point2D&, const char*) override {}
    void ClearTickDisplays() override {}
    void SetClearOnTick(const char*, bool) override {}
    bool IsClearOnTick(const char*) const override { return false; }

    // The texts drawn since the last call, and forgets them.
    std::vector<std::string> TakeRows()
    {
        // Emptying the list makes the next call return just what was drawn in between, which lets
        // a test tell one draw from the next.
        std::vector<std::string> rows;
        for (const Text& text : texts) rows.push_back(text.text);
        texts.clear();
        return rows;
    }

    std::map<std::string, bool> shownFlags;
    std::vector<Text> texts;
};

class LCWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The watcher is a singleton, so each test gets a fresh one, with the proxy as its target
        // and one state registered. "ZARV" is the name lookups use; the config's own name is the
        // lower-case "zarv".
        LCWatcher::Create();
        watcher().SetDebugRender(&proxy);
        watcher().AddState("ZARV", zarv);
    }
    // Runs before the fixture's members are destroyed, so the watcher goes while zarv and proxy,
    // which it refers to, still exist.
    void TearDown() override { LCWatcher::Destroy(); }

    static LCWatcher& watcher() { return *LCWatcher::Instance(); }
    // Dereferences the lookup, so it may be used only while "ZARV" is registered.
    LCWatcher::State& State() { return *watcher().FindState("ZARV"); }
    // A failed ASSERT here ends this helper, not the calling test; the test is still marked as
    // failed and goes on.
    void Run(const std::string& script) { ASSERT_TRUE(zarv.RunString(script.c_str(), false)) << zarv.GetLastError(); }
    // The rows of one update of the selected, active watcher, without the
    // header (its memory figures change as the state runs).
    std::vector<std::string> RowsBelowTheHeader()
    {
        // Selecting a state on an active watcher draws at once, so rows from the set-up steps may
        // be waiting. They are dropped to leave exactly one update's rows.
        proxy.texts.clear();
        watcher().Update();
        std::vector<std::string> rows = proxy.TakeRows();
        // Nothing is drawn by an inactive watcher, so there may be no header to take off.
        if (!rows.empty()) rows.erase(rows.begin());
        return rows;
    }

    LuaConfig zarv{"zarv"};
    ShownTextsProxy proxy;
};

// The second row of each drawing, between the header and the first filter.
const std::string kSeparator(32, '=');

TEST_F(LCWatcherTest, EachKindOfValueShowsAsItsRow)
{
    // Longer than the 255 bytes of a string value that a row keeps.
    const std::string longText(300, 'x');
    std::string wideText;
    // 400 bytes in all. A cut at 255 would fall inside the 128th character, so the row must stop
    // after 127 whole ones, at 254 bytes.
    for (int i = 0; i < 200; ++i) wideText += "\xC3\xA9"; // U+00E9, two bytes each
    char hugeNumber[400];
    // 1e300 prints as 301 digits, a point and four decimals: 306 characters, which fit the buffer
    // but exceed the 255 kept. Formatting it here gives the same digits as the C library in use.
    std::snprintf(hugeNumber, sizeof(hugeNumber), "%.4f", 1e300);
    // A name this long fills the 259 bytes of its row, so neither the separator nor the value is
    // left to see.
    const std::string longName(300, 'w');

    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> entries;
    };
    // Numbers show four decimals, while a string of digits shows as written. Strings and numbers
    // follow a colon and a tab, booleans a colon and a space. An empty list means the filter finds
    // no entry: nil, tables and functions get no row.
    const Case cases[] = {
        {"integer", "w = 3", {"w :\t3.0000"}},
        {"fraction rounded", "w = -2.71828", {"w :\t-2.7183"}},
        {"string", "w = 'attack'", {"w :\tattack"}},
        {"numeric string", "w = '12'", {"w :\t12"}},
        {"empty string", "w = ''", {"w :\t"}},
        {"true", "w = true", {"w : true"}},
        {"false", "w = false", {"w : false"}},
        {"nil", "w = nil", {}},
        {"nested tables", "w = {a = 1, b = {c = 'x'}}", {}},
        {"function", "w = function() return 1 end", {}},
        {"several in name order", "wb = 2 wa = 'a' wc = true", {"wa :\ta", "wb :\t2.0000", "wc : true"}},
        {"long string cut", "w = '" + longText + "'", {"w :\t" + std::string(255, 'x')}},
        {"cut before a split character", "w = '" + wideText + "'", {"w :\t" + wideText.substr(0, 254)}},
        {"huge number cut", "w = 1e300", {"w :\t" + std::string(hugeNumber).substr(0, 255)}},
        {"long name cut", longName + " = 1", {longName.substr(0, 259)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state per case keeps one case's globals out of the next one's rows.
        LuaConfig state{"case"};
        ASSERT_TRUE(state.RunString(c.script.c_str(), false)) << state.GetLastError();
        watcher().AddState("case", state);
        // Added after the script has run, because a filter collects its entries at this moment.
        watcher().FindState("case")->AddFilter("w");
        watcher().SelectState("case");
        watcher().SetActive(true);
        // Each filter gives a title, its entries and an empty closing row, even when it has no
        // entries.
        std::vector<std::string> expected = {kSeparator, "FILTER:\"w\""};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        expected.push_back("");
        EXPECT_EQ(RowsBelowTheHeader(), expected);
        // The watcher refers to the config, so the entry must go before state leaves scope at the
        // end of the round. Removing the selected state also deactivates the watcher, which is why
        // each round activates it again.
        watcher().RemoveState("case");
    }
}

TEST_F(LCWatcherTest, RowsStackUnderTheHeaderFilterByFilter)
{
    // The name "other" fits neither prefix and must not show up in the rows.
    Run("hp_a = 1 hp_b = 2 name_a = 'x' name_b = 'y' other = 3");
    State().AddFilter("hp_");
    State().AddFilter("name_");
    // Activation comes first, so that the selection below draws by itself and no Update call is
    // needed.
    watcher().SetActive(true);
    watcher().SelectState("ZARV"); // draws at once

    const std::vector<std::string> expected = {
        "LCWATCHER:\"ZARV\" Mem:" + std::to_string(zarv.GetGcCount()) + " Limit:0",
        kSeparator,
        "FILTER:\"hp_\"",
        "hp_a :\t1.0000",
        "hp_b :\t2.0000",
        "",
        "FILTER:\"name_\"",
        "name_a :\tx",
        "name_b :\ty",
        "",
    };
    // Fatal on a mismatch, since the loop below indexes both lists by the expected size.
    ASSERT_EQ(proxy.texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ShownTextsProxy::Text& text = proxy.texts[i];
        EXPECT_EQ(text.text, expected[i]);
        EXPECT_EQ(text.display, "lcwdisp");
        EXPECT_FLOAT_EQ(text.x, 0.01f);
        // Each row takes one step of 0.025, the empty ones included: the header is at 0.025 and
        // the tenth row at 0.25.
        EXPECT_FLOAT_EQ(text.y, 0.025f * static_cast<float>(i + 1));
        EXPECT_EQ(text.colour, 0xFFFFFFFFu);
    }
}

TEST_F(LCWatcherTest, TitleRowsAreCutAt127Bytes)
{
    // 200 bytes overrun the 127 of a title row, for the filter's name as well as the state's.
    const std::string longPrefix(200, 'p');
    LuaConfig state{"s"};
    const std::string longStateName(200, 's');
    watcher().AddState(longStateName, state);
    watcher().FindState(longStateName)->AddFilter(longPrefix);
    watcher().SelectState(longStateName);
    watcher().SetActive(true);
    watcher().Update();
    const std::vector<std::string> rows = proxy.TakeRows();
    // Header, separator, filter title and closing row: no global in this state matches the prefix.
    ASSERT_EQ(rows.size(), 4u);
    // The text before the name takes 11 bytes, which leaves 127 - 11 = 116 for the name. The
    // closing quote and the memory figures are cut off. The filter title's 8 bytes leave 119.
    EXPECT_EQ(rows[0], "LCWATCHER:\"" + longStateName.substr(0, 116));
    EXPECT_EQ(rows[2], "FILTER:\"" + longPrefix.substr(0, 119));
    // state is local to the test and dies before TearDown, so the watcher has to let go of it
    // here.
    watcher().RemoveState(longStateName);
}

// A filter's entries and their kinds are those of the moment it was added.
TEST_F(LCWatcherTest, AFilterKeepsTheEntriesItWasAddedWith)
{
    // "unit" lacks the prefix and stays out of the rows below.
    Run("HP_num = 5 hp_gone = true hp_text = 'a' unit = 1");
    State().AddFilter("HP"); // matches ignoring case
    State().AddFilter("late_");
    watcher().SelectState("ZARV");
    watcher().SetActive(true);
    // Names sort by their bytes, capitals first: HP_num stands before hp_gone, though ignoring
    // case would put the g before the n.
    EXPECT_EQ(RowsBelowTheHeader(),
              (std::vector<std::string>{kSeparator, "FILTER:\"HP\"", "HP_num :\t5.0000", "hp_gone : true",
                                        "hp_text :\ta", "", "FILTER:\"late_\"", ""}));

    // Each global changes kind, but its entry is still read as the kind it had when added. HP_num
    // is read as a number and its text gives 0.0000; hp_text is read as a string, so 7 shows
    // without decimals. hp_gone is nil and keeps its last row. hp_new and late_x came after their
    // filters and are not listed.
    Run("HP_num = 'now text' hp_gone = nil hp_text = 7 hp_new = 1 late_x = 2");
    EXPECT_EQ(RowsBelowTheHeader(),
              (std::vector<std::string>{kSeparator, "FILTER:\"HP\"", "HP_num :\t0.0000", "hp_gone : true",
                                        "hp_text :\t7", "", "FILTER:\"late_\"", ""}));
    Run("hp_gone = {}"); // no longer a watched kind: keeps its last row as well
    // Index 3 follows the separator, the title and HP_num.
    EXPECT_EQ(RowsBelowTheHeader()[3], "hp_gone : true");

    // Removing and adding a filter again is how it picks up newer globals: late_x now exists and
    // gets its row.
    State().RemoveFilter("late_");
    State().AddFilter("late_");
    EXPECT_EQ(RowsBelowTheHeader(),
              (std::vector<std::string>{kSeparator, "FILTER:\"HP\"", "HP_num :\t0.0000", "hp_gone : true",
                                        "hp_text :\t7", "", "FILTER:\"late_\"", "late_x :\t2.0000", ""}));
}

TEST_F(LCWatcherTest, AFilterNameIsAddedOnceAndAtMostTwelveFilters)
{
    Run("a = 1");
    State().AddFilter("");
    Run("b = 2");
    // Adding an existing name does not collect again, so b, set since the first call, is not taken
    // in.
    State().AddFilter(""); // already there: keeps its one entry
    ASSERT_EQ(State().GetFilters().size(), 1u);
    EXPECT_EQ(State().GetFilters()[0].entries.size(), 1u);

    // Eleven names on top of the one already there reach the limit of twelve.
    for (const char* name : {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11"})
        State().AddFilter(name);
    ASSERT_EQ(State().GetFilters().size(), 12u);
    // Created after the twelve accepted filters, so it captures just what the refused one and the
    // repeated name log.
    db::CaptureSink log;
    State().AddFilter("thirteenth");
    EXPECT_EQ(State().GetFilters().size(), 12u);
    EXPECT_EQ(State().FindFilter("thirteenth"), nullptr);
    EXPECT_TRUE(log.Contains("already 12 filters"));
    State().AddFilter(""); // an existing name is no thirteenth filter
    // Still one message: an existing name is recognised before the limit is applied, so a full
    // list does not complain about it.
    EXPECT_EQ(log.Count("already 12 filters"), 1u);
}

TEST_F(LCWatcherTest, OnlyAnActiveWatcherWithASelectionDraws)
{
    Run("v = 1");
    State().AddFilter("v");
    // Creating the watcher and giving it a target does not show the display; activation does.
    EXPECT_FALSE(proxy.IsShown("lcwdisp"));

    watcher().Update(); // inactive, nothing selected
    watcher().SelectState("ZARV");
    watcher().Update(); // inactive
    EXPECT_TRUE(proxy.texts.empty());
    // An entry's line is filled by a refresh, not when the filter is added.
    EXPECT_TRUE(State().GetFilters()[0].entries[0].line.empty()) << "not refreshed while inactive";

    watcher().SetActive(true);
    EXPECT_TRUE(proxy.IsShown("lcwdisp"));
    watcher().Update();
    // Header, separator, filter title, the entry for v and the closing row.
    EXPECT_EQ(proxy.TakeRows().size(), 5u);

    watcher().SelectState("nothing"); // keeps the selection, and draws it
    EXPECT_EQ(watcher().GetSelectedState(), &State());
    // TakeRows emptied the list above, so these five rows come from the failed selection alone.
    EXPECT_EQ(proxy.TakeRows().size(), 5u);

    // Deactivating hides the display at once, without waiting for an update, and the selection
    // then no longer draws.
    watcher().SetActive(false);
    EXPECT_FALSE(proxy.IsShown("lcwdisp"));
    watcher().Update();
    EXPECT_TRUE(proxy.texts.empty());
}

// The game takes its state back at its end.
TEST_F(LCWatcherTest, RemovingTheSelectedStateDeactivatesAndHides)
{
    LuaConfig other{"other"};
    watcher().AddState("OTHER", other);
    watcher().AddState("ZARV", other); // the name is taken: the first stays
    EXPECT_EQ(&watcher().FindState("ZARV")->GetConfig(), &zarv);
    // State names compare exactly, unlike the prefixes that filters match against global names.
    EXPECT_EQ(watcher().FindState("zarv"), nullptr);

    watcher().SelectState("ZARV");
    watcher().SetActive(true);
    // Removing a state that is not selected leaves the watcher active. It also ends the watcher's
    // use of the local config before that goes out of scope.
    watcher().RemoveState("OTHER"); // not the selected one
    EXPECT_TRUE(watcher().IsActive());

    // Removing the selected state clears the selection, deactivates the watcher and hides its
    // display in one call, so nothing goes on reading a config its owner is about to destroy.
    watcher().RemoveState("ZARV");
    EXPECT_EQ(watcher().FindState("ZARV"), nullptr);
    EXPECT_EQ(watcher().GetSelectedState(), nullptr);
    EXPECT_FALSE(watcher().IsActive());
    EXPECT_FALSE(proxy.IsShown("lcwdisp"));
    // Drops whatever was drawn before the removal, so the check below sees the last Update alone.
    proxy.texts.clear();
    watcher().Update();
    EXPECT_TRUE(proxy.texts.empty());
}

TEST_F(LCWatcherTest, TheGameReachesTheWatcherWhileItExists)
{
    // The game's interface and the watcher's own singleton are the same object, so a state added
    // through one is found through the other.
    ASSERT_EQ(ScriptStateWatcher::Get(), LCWatcher::Instance());
    LuaConfig game{"game"};
    ScriptStateWatcher::Get()->AddState("GAME", game);
    EXPECT_EQ(&watcher().FindState("GAME")->GetConfig(), &game);
    // The game's config is local here, so it is taken back before it goes out of scope.
    ScriptStateWatcher::Get()->RemoveState("GAME");
    EXPECT_EQ(watcher().FindState("GAME"), nullptr);
    // TearDown calls Destroy a second time, so Destroy has to accept that no watcher exists.
    LCWatcher::Destroy();
    EXPECT_EQ(ScriptStateWatcher::Get(), nullptr);
}

TEST_F(LCWatcherTest, ANewDrawingTargetIsToldWhetherTheDisplayIsShown)
{
    ShownTextsProxy next;
    // Activated while the fixture's proxy is the target; next learns of it when it is attached,
    // not through SetActive.
    watcher().SetActive(true);
    watcher().SetDebugRender(&next);
    EXPECT_TRUE(next.IsShown("lcwdisp"));
    watcher().SetDebugRender(nullptr);
    watcher().SetActive(false); // nowhere to draw: nothing is called
    // next was last seen shown, and the deactivation happened without a target. Attaching it must
    // therefore pass on the current state, hidden as well as shown.
    watcher().SetDebugRender(&next);
    EXPECT_FALSE(next.IsShown("lcwdisp"));
}

// --- The library, called from the global state -----------------------------------

class LCWatcherLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creating the library also creates the watcher, so this comes before Instance() is used.
        // Two states are in play: global runs the library's calls, and zarv is the one being
        // watched.
        LuaLCWatcherLib::Create();
        LCWatcher::Instance()->SetDebugRender(&proxy);
        LCWatcher::Instance()->AddState("ZARV", zarv);
        ASSERT_TRUE(global.RegisterLibrary("lualcwatcher"));
    }
    void TearDown() override
    {
        // The functions leave the global state before the library and its watcher are destroyed.
        global.DeRegisterLibrary("lualcwatcher");
        LuaLCWatcherLib::Destroy();
    }
    // "" after success, else the script's error.
    std::string Run(const std::string& line)
    {
        // Success gives an empty string, so one comparison checks the outcome and prints the
        // script's error if it failed.
        return global.RunString(line.c_str(), false) ? std::string() : global.GetLastError();
    }
    bool Result(const std::string& expression)
    {
        // The value travels through the global "result". If the script fails, the assignment never
        // happens and GetBoolean reads what an earlier call left, so the failure is recorded here
        // first.
        EXPECT_EQ(Run("result = " + expression), "");
        return global.GetBoolean("result");
    }

    LuaConfig zarv{"zarv"};
    LuaConfig global{"global"};
    ShownTextsProxy proxy;
};

TEST_F(LCWatcherLibTest, TheFunctionsDriveTheWatcher)
{
    // Set before the filter is added, or the filter would have no entry for it.
    ASSERT_TRUE(zarv.RunString("HP_a = 4"));
    EXPECT_FALSE(Result("LCWatcher_IsActive()"));
    EXPECT_EQ(Run("LCWatcher_Activate(true)"), "");
    EXPECT_TRUE(Result("LCWatcher_IsActive()"));
    EXPECT_TRUE(proxy.IsShown("lcwdisp"));

    // An unknown state name is passed over without a script error. The prefix 'hp_' still finds
    // HP_a, as prefixes match ignoring case.
    EXPECT_EQ(Run("LCWatcher_AddFilter('ZARV', 'hp_') LCWatcher_AddFilter('nothing', 'hp_')"), "");
    EXPECT_TRUE(Result("LCWatcher_FilterExists('ZARV', 'hp_')"));
    EXPECT_FALSE(Result("LCWatcher_FilterExists('ZARV', 'HP_')")) << "filter names compare exactly";
    EXPECT_FALSE(Result("LCWatcher_FilterExists('zarv', 'hp_')")) << "state names compare exactly";
    EXPECT_FALSE(Result("LCWatcher_FilterExists('nothing', 'hp_')"));

    // With nothing selected before, a failed selection has no state to draw, even though the
    // watcher is active.
    EXPECT_FALSE(Result("LCWatcher_SelectState('nothing')"));
    EXPECT_TRUE(proxy.texts.empty());
    EXPECT_TRUE(Result("LCWatcher_SelectState('ZARV')"));
    std::vector<std::string> rows = proxy.TakeRows(); // drawn at once
    ASSERT_EQ(rows.size(), 5u);
    // The entry is the fourth row, after header, separator and filter title.
    EXPECT_EQ(rows[3], "HP_a :\t4.0000");
    // A failed selection returns false and leaves the earlier one in place.
    EXPECT_FALSE(Result("LCWatcher_SelectState('nothing')"));
    EXPECT_EQ(LCWatcher::Instance()->GetSelectedState(), LCWatcher::Instance()->FindState("ZARV"));

    // Removal compares filter names exactly, so 'HP_' leaves the filter 'hp_' alone, and an
    // unknown state is again no error.
    EXPECT_EQ(Run("LCWatcher_RemoveFilter('ZARV', 'HP_') LCWatcher_RemoveFilter('nothing', 'hp_')"), "");
    EXPECT_TRUE(Result("LCWatcher_FilterExists('ZARV', 'hp_')"));
    EXPECT_EQ(Run("LCWatcher_RemoveFilter('ZARV', 'hp_')"), "");
    EXPECT_FALSE(Result("LCWatcher_FilterExists('ZARV', 'hp_')"));

    // The binding turns the number 0 into false, although Lua itself counts 0 as true in a
    // condition.
    EXPECT_EQ(Run("LCWatcher_Activate(0)"), "");
    EXPECT_FALSE(Result("LCWatcher_IsActive()"));
    EXPECT_FALSE(proxy.IsShown("lcwdisp"));

    // The game ends: its state goes, and the watcher with it stops.
    EXPECT_EQ(Run("LCWatcher_Activate(true)"), "");
    // Removed from the C++ side, as the game does it; the script then sees an inactive watcher and
    // can no longer select the name.
    LCWatcher::Instance()->RemoveState("ZARV");
    EXPECT_FALSE(Result("LCWatcher_IsActive()"));
    EXPECT_FALSE(Result("LCWatcher_SelectState('ZARV')"));
}

TEST_F(LCWatcherLibTest, WrongArgumentsEndTheScriptWithTheBindingsError)
{
    // Parameters are numbered from 1. nil is refused for a bool as well as for a string rather
    // than read as false or empty, and too many arguments are an error just like too few.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"LCWatcher_Activate()", "Invalid number of arguments in call to 'LCWatcher_Activate': 1 expected, 0 given"},
        {"LCWatcher_Activate('yes')", "Invalid parameter 1 in call to 'LCWatcher_Activate': bool expected"},
        {"LCWatcher_Activate(nil)", "Invalid parameter 1 in call to 'LCWatcher_Activate': bool expected"},
        {"LCWatcher_AddFilter('ZARV')",
         "Invalid number of arguments in call to 'LCWatcher_AddFilter': 2 expected, 1 given"},
        {"LCWatcher_AddFilter('ZARV', {})",
         "Invalid parameter 2 in call to 'LCWatcher_AddFilter': const char* expected"},
        {"LCWatcher_RemoveFilter(true, 'a')",
         "Invalid parameter 1 in call to 'LCWatcher_RemoveFilter': const char* expected"},
        {"LCWatcher_SelectState(nil)", "Invalid parameter 1 in call to 'LCWatcher_SelectState': const char* expected"},
        {"LCWatcher_IsActive(1)", "Invalid number of arguments in call to 'LCWatcher_IsActive': 0 expected, 1 given"},
        {"LCWatcher_FilterExists('ZARV', 'a', 'b')",
         "Invalid number of arguments in call to 'LCWatcher_FilterExists': 2 expected, 3 given"},
    };
    for (const auto& c : cases) {
        // Compared as a whole, so the message must carry no script position in front.
        EXPECT_EQ(Run(c.call), c.error) << c.call;
    }
    // The refused calls never reached the watcher: it was not activated and gained no filter.
    EXPECT_FALSE(LCWatcher::Instance()->IsActive());
    EXPECT_EQ(LCWatcher::Instance()->FindState("ZARV")->GetFilters().size(), 0u);
}

TEST_F(LCWatcherLibTest, TheFunctionsLastAsLongAsTheWatcher)
{
    EXPECT_EQ(global.GetType("LCWatcher_FilterExists"), LuaConfig::TypeFunction);
    global.DeRegisterLibrary("lualcwatcher");
    EXPECT_EQ(global.GetType("LCWatcher_FilterExists"), LuaConfig::TypeNil);
    // Registered again so that the next step destroys the library while its functions are still in
    // the state.
    ASSERT_TRUE(global.RegisterLibrary("lualcwatcher"));
    // Destroying the library takes the watcher with it and removes the functions, so a script
    // cannot call into a watcher that is gone. TearDown repeats both steps, which must therefore
    // be harmless when there is nothing left to remove.
    LuaLCWatcherLib::Destroy();
    EXPECT_EQ(LCWatcher::Instance(), nullptr);
    EXPECT_EQ(global.GetType("LCWatcher_Activate"), LuaConfig::TypeNil);
}

} // namespace
