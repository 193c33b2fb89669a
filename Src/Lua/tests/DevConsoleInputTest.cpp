// The console's input line, history, completion, scrolling, printing and
// lifetime.
#include "Src/Lua/DevConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Src/Lua/tests/ConsoleFixture.h"

namespace {

using consoletest::ConsoleTest;
using consoletest::Event;
using consoletest::Press;

TEST_F(ConsoleTest, OpeningStartsAnEmptyCaptureAndClosingEndsIt)
{
    EXPECT_EQ(console->OnInput(Press('A')), 0);
    EXPECT_FALSE(Plat::Input::IsTextCaptureEnabled());
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(CapturedText(), u"");
    Type(u"abc");
    EXPECT_EQ(console->GetInputText(), u"abc");
    EXPECT_EQ(console->GetInputCursor(), 3);
    // Cancelling empties the capture; the line the console holds stays
    // until the capture reports again.
    console->OnInput(Event(Plat::InputEventKind::TextCancelled));
    EXPECT_EQ(CapturedText(), u"");
    EXPECT_EQ(console->OnInput(Event(Plat::InputEventKind::Wheel)), 3);
    EXPECT_EQ(Open(), 2);
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
}

TEST_F(ConsoleTest, SubmittedLinesAreEchoedRunAndRemembered)
{
    Open();
    Submit(u"consoleValue = 6 * 7");
    EXPECT_EQ(GlobalLua::GetState().GetNumber("consoleValue"), 42.0);
    EXPECT_EQ(console->GetOutput().back(), "]consoleValue = 6 * 7");
    EXPECT_EQ(CapturedText(), u""); // a fresh line
    EXPECT_EQ(console->GetInputText(), u"");

    // An empty line: no echo, no history.
    const size_t lines = console->GetOutput().size();
    Submit(u"");
    EXPECT_EQ(console->GetOutput().size(), lines);
    EXPECT_EQ(console->GetHistory().size(), 1u);

    // The same line twice in a row is one entry; after 17 lines the newest
    // 16 are kept, newest first.
    Submit(u"consoleValue = 6 * 7");
    EXPECT_EQ(console->GetHistory().size(), 1u);
    for (int i = 1; i <= 17; ++i) Submit(u"n = " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    const std::vector<std::string> history = console->GetHistory();
    ASSERT_EQ(history.size(), DevConsole::kHistorySize);
    EXPECT_EQ(history.front(), "n = r");
    EXPECT_EQ(history.back(), "n = c");

    // A script error goes to the output through the alert hook.
    Submit(u"this is not lua");
    EXPECT_NE(console->GetOutput().back().find("expected"), std::string::npos) << console->GetOutput().back();
}

TEST_F(ConsoleTest, UpAndDownRecallTheHistory)
{
    Open();
    const auto up = [this] { console->OnInput(Press(Plat::InputKey::Up)); };
    const auto down = [this] { console->OnInput(Press(Plat::InputKey::Down)); };
    up();
    down();
    EXPECT_EQ(console->GetHistoryPosition(), -1); // nothing to recall
    EXPECT_EQ(CapturedText(), u"");

    Submit(u"x = 1");
    down();
    EXPECT_EQ(CapturedText(), u"x = 1");
    up();
    EXPECT_EQ(CapturedText(), u"x = 1");

    Submit(u"x = 2");
    Submit(u"x = 3");
    struct Step {
        bool up;
        const char16_t* recalled;
    };
    // Down first recalls the oldest; each end holds.
    const Step downFirst[] = {{false, u"x = 1"}, {false, u"x = 2"}, {false, u"x = 3"}, {false, u"x = 3"},
                              {true, u"x = 2"},  {true, u"x = 1"},  {true, u"x = 1"}};
    for (const Step& step : downFirst) {
        step.up ? up() : down();
        EXPECT_EQ(CapturedText(), step.recalled);
        EXPECT_EQ(console->GetInputText(), step.recalled);
        EXPECT_EQ(console->GetInputCursor(), 5);
    }
    Submit(u"x = 4"); // submitting ends the browsing: Up starts at the newest
    up();
    EXPECT_EQ(CapturedText(), u"x = 4");
}

TEST_F(ConsoleTest, TabCyclesThroughTheNamesOfThePrefixInCaseBlindOrder)
{
    EXPECT_EQ(console->GetNames().count("print"), 1u); // the state's functions at creation
    EXPECT_EQ(console->GetNames().count("_ALERT"), 0u);
    console->AddName("zeta_two");
    console->AddName("Zeta_one");
    console->AddName("ZETA_ONE"); // the same name
    console->AddName("zetb");
    Open();

    Type(u"qqq");
    Tab();
    EXPECT_EQ(CapturedText(), u"qqq");

    Type(u"zEta");
    const char16_t* cycle[] = {u"Zeta_one", u"zeta_two", u"Zeta_one"};
    for (const char16_t* name : cycle) {
        Tab();
        EXPECT_EQ(CapturedText(), name);
        EXPECT_EQ(console->GetInputText(), name);
    }
    // A key ends the cycle: the next Tab takes the whole line as its prefix.
    console->OnInput(Press(Plat::InputKey::Left));
    Tab();
    EXPECT_EQ(CapturedText(), u"Zeta_one");

    // So does a name registered between two presses.
    Type(u"zeta_t");
    Tab();
    EXPECT_EQ(CapturedText(), u"zeta_two");
    {
        LuaBinding::Obj bound = LuaBinding::MakeObj<void()>(GlobalLua::GetState(), "zeta_twofold", [] {});
        Tab();
        EXPECT_EQ(CapturedText(), u"zeta_two"); // the first of prefix "zeta_two"
        Tab();
        EXPECT_EQ(CapturedText(), u"zeta_twofold");
    }
    EXPECT_EQ(console->GetNames().count("ZETA_TWOFOLD"), 0u);
    console->RemoveName("zeta_ONE");
    EXPECT_EQ(console->GetNames().count("Zeta_one"), 0u);
}

TEST_F(ConsoleTest, PagesScrollBackByThePageSize)
{
    DevConsole::Destroy();
    MakeConsole(0.025f); // 20 lines a half screen
    ASSERT_EQ(console->GetPageSize(), 18);
    Open();
    const auto page = [this](int32_t key) {
        console->OnInput(Press(key));
        return console->GetScrollOffset();
    };
    for (int i = 0; i < 10; ++i) console->Print("line", false);
    EXPECT_EQ(page(Plat::InputKey::PageUp), 0u); // fewer lines than a page
    for (int i = 0; i < 30; ++i) console->Print("line", false);
    EXPECT_EQ(page(Plat::InputKey::PageUp), 18u);
    EXPECT_EQ(page(Plat::InputKey::PageUp), 36u);
    EXPECT_EQ(page(Plat::InputKey::PageUp), 22u); // the oldest page
    EXPECT_EQ(page(Plat::InputKey::PageDown), 4u);
    EXPECT_EQ(page(Plat::InputKey::PageDown), 0u);

    // The offset never points past the oldest line.
    console->OnInput(Press(Plat::InputKey::PageUp));
    console->OnInput(Press(Plat::InputKey::PageUp));
    console->ClearOutput();
    EXPECT_EQ(console->GetScrollOffset(), 0u);

    DevConsole::Destroy();
    MakeConsole(0.0f); // unknown typeface
    EXPECT_EQ(console->GetPageSize(), 1);
}

TEST_F(ConsoleTest, PrintingBreaksLinesAndCutsLongOnes)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string x95(95, 'x');
    const Case cases[] = {
        {"a\rb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
        {std::string(200, 'x'), {x95, x95, std::string(10, 'x')}},
        {x95 + "y\n", {x95, "y"}},
        // A piece ends before a character it would split.
        {std::string(94, 'x') + "\xC3\xA9z", {std::string(94, 'x'), "\xC3\xA9z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(GlobalLua::GetState().RunString("cls()"));
        console->Print(c.text.c_str(), true);
        EXPECT_EQ(console->GetOutput(), c.lines);
    }
    // A line longer than the echo's room runs whole; its echo is cut.
    const std::string longLine = "longValue = '" + std::string(600, 'v') + "'";
    EXPECT_TRUE(console->RunCommand(longLine.c_str()));
    std::string value;
    ASSERT_TRUE(GlobalLua::GetState().GetString("longValue", value));
    EXPECT_EQ(value.size(), 600u);
    EXPECT_FALSE(console->RunCommand(""));
    EXPECT_EQ(console->GetOutput().back(), "]");
}

TEST_F(ConsoleTest, TraceLinesReachTheOutputOnTheConsolesThread)
{
    dbTracef("CONSOLE -- traced here");
    EXPECT_EQ(console->GetOutput().back(), "CONSOLE -- traced here");
    std::thread other([] { dbTracef("CONSOLE -- traced elsewhere"); });
    other.join();
    EXPECT_EQ(console->GetOutput().back(), "CONSOLE -- traced here"); // not yet
    console->RunTimedCommands();
    EXPECT_EQ(console->GetOutput().back(), "CONSOLE -- traced elsewhere");
}

TEST_F(ConsoleTest, ShutdownRemovesTheFunctionsHooksAndTraceHandler)
{
    LuaConfig& state = GlobalLua::GetState();
    for (const char* name : {"bind", "bind_list", "cls"})
        EXPECT_EQ(state.GetType(name), LuaConfig::TypeFunction) << name;
    Open();
    console->Shutdown();
    for (const char* name : {"bind", "bind_list", "cls"}) EXPECT_EQ(state.GetType(name), LuaConfig::TypeNil) << name;
    EXPECT_FALSE(Plat::Input::IsTextCaptureEnabled());
    EXPECT_TRUE(state.RunString("print('after')"));
    dbTracef("CONSOLE -- after shutdown");
    EXPECT_TRUE(console->GetOutput().empty());
    EXPECT_EQ(console->OnInput(Press('A')), 0);
    EXPECT_FALSE(console->RunCommand("x = 1"));
    console->Render(0.1f);
    EXPECT_EQ(target.passes, 0);
}

} // namespace
