/*
 * Exercises the console through its global instance, with made-up key events and a real Lua state.
 * The tests cover toggling and key capture, the output limit and command errors, and the hooks
 * that carry prints, alerts and function names. Each one destroys the console at its end, because
 * the instance is shared between tests.
 */
#include "lua/DevConsole.h"

#include <gtest/gtest.h>

#include <vector>

#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"

namespace {

// Builds an event with just kind, key and state filled in; state is 1 for a press and 0 otherwise.
Plat::InputEvent Key(int32_t kind, int32_t key)
{
    Plat::InputEvent e;
    e.kind = kind;
    e.key = key;
    e.state = kind == Plat::InputEventKind::Press ? 1 : 0;
    return e;
}

TEST(DevConsole, ToggleKeyOpensAndClosesAndOpenConsoleTakesKeys)
{
    std::vector<bool> toggles;
    ASSERT_TRUE(DevConsole::Create([&toggles](bool open) { toggles.push_back(open); }, "grave", "Console"));
    DevConsole& console = *DevConsole::Instance();
    // The key code is read back from the console, so the test depends on no particular number for
    // it.
    const int32_t grave = console.GetToggleKey().keys[0];
    ASSERT_EQ(console.GetToggleKey().count, 1);

    EXPECT_EQ(console.OnInput(Key(Plat::InputEventKind::Press, 'A')), 0); // closed: not consumed
    EXPECT_NE(console.OnInput(Key(Plat::InputEventKind::Press, grave)), 0);
    EXPECT_TRUE(console.IsActive());
    EXPECT_NE(console.OnInput(Key(Plat::InputEventKind::Press, 'A')), 0); // open: every key
    // Pointer events pass through even while the console is open.
    EXPECT_EQ(console.OnInput(Key(Plat::InputEventKind::PointerMove, 0)), 0);
    EXPECT_NE(console.OnInput(Key(Plat::InputEventKind::Press, grave)), 0);
    EXPECT_FALSE(console.IsActive());
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
    console.Shutdown();
    DevConsole::Destroy();
    EXPECT_EQ(DevConsole::Instance(), nullptr);
}

TEST(DevConsole, OutputKeepsTheLatestLinesAndCommandErrors)
{
    // A null callback and an unknown key name are both accepted.
    DevConsole::Create(nullptr, "nosuchkey", "Console");
    DevConsole& console = *DevConsole::Instance();
    EXPECT_EQ(console.GetToggleKey().count, 0);
    // Prints 517 lines, "0" to "516"; the limit of 512 drops "0" to "4", which leaves "5" in
    // front.
    for (size_t i = 0; i < DevConsole::kMaxOutputLines + 5; ++i) {
        console.Print(std::to_string(i).c_str(), 0);
    }
    ASSERT_EQ(console.GetOutput().size(), DevConsole::kMaxOutputLines);
    EXPECT_EQ(console.GetOutput().front(), "5");

    EXPECT_FALSE(console.RunCommand("x = 1")); // no script state yet
    // The state starts after the console was built, so no hooks are set and the error below
    // arrives through RunCommand's own Print.
    GlobalLua::Initialize();
    EXPECT_TRUE(console.RunCommand("consoleValue = 6 * 7"));
    EXPECT_EQ(GlobalLua::GetState().GetNumber("consoleValue"), 42.0);
    const size_t before = console.GetOutput().size();
    EXPECT_FALSE(console.RunCommand("this is not lua"));
    EXPECT_EQ(console.GetOutput().size(), before); // full: the error replaced the oldest line
    EXPECT_NE(console.GetOutput().back().find("expected"), std::string::npos) << console.GetOutput().back();
    GlobalLua::Shutdown();
    DevConsole::Destroy();
}

TEST(DevConsole, FollowsTheGlobalStatesPrintsAlertsAndFunctionNames)
{
    GlobalLua::Initialize();
    LuaConfig& state = GlobalLua::GetState();
    // Created after Initialize, so that the constructor finds a state to hook.
    ASSERT_TRUE(DevConsole::Create(nullptr, "grave", "Console"));
    DevConsole& console = *DevConsole::Instance();
    ASSERT_TRUE(console.RunCommand("print('one', 2)  _ALERT('careful')"));
    {
        // Binding reports the name through the register hook; leaving the scope destroys the
        // object, and the clear hook removes the name.
        LuaBinding::Obj bound = LuaBinding::MakeObj<void()>(state, "console_probe", [] {});
        EXPECT_EQ(console.GetNames().count("console_probe"), 1u);
    }
    EXPECT_EQ(console.GetNames().count("console_probe"), 0u);
    // Level 0 keeps Lua from putting a position before the message, so the line is exactly "loud".
    // It runs on the state itself, so RunCommand plays no part in printing it.
    EXPECT_FALSE(state.RunString("error('loud', 0)"));
    ASSERT_GE(console.GetOutput().size(), 3u);
    const size_t n = console.GetOutput().size();
    // Lua's print joins its arguments with a tab.
    EXPECT_EQ(console.GetOutput()[n - 3], "one\t2");
    EXPECT_EQ(console.GetOutput()[n - 2], "careful");
    EXPECT_EQ(console.GetOutput()[n - 1], "loud");
    DevConsole::Destroy();
    // Without the console the hooks are gone: nothing reaches freed memory.
    EXPECT_TRUE(state.RunString("print('after')"));
    GlobalLua::Shutdown();
}

} // namespace
