/*
 * Drives the console singleton from Create through Instance to Destroy, checking the codes OnInput
 * returns, the lines GetOutput keeps and what comes in from the global Lua state. That state is
 * shared by the process, so a test that initializes it also shuts it down. Whether it exists
 * before Create decides how script errors arrive: as the state's trace line alone, or as that line
 * followed by the alert.
 */
#include "Src/Lua/DevConsole.h"

#include "Src/Lua/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <vector>

#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"

namespace {

// The state field is 1 for a press and 0 for other kinds, such as a pointer move.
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
    // The code is read from the console, so the test depends on the name "grave" alone.
    const int32_t grave = console.GetToggleKey().keys[0];
    ASSERT_EQ(console.GetToggleKey().count, 1);

    EXPECT_EQ(console.OnInput(Key(Plat::InputEventKind::Press, 'A')), 0); // closed: not consumed
    EXPECT_EQ(console.OnInput(Key(Plat::InputEventKind::Press, grave)), 1);
    EXPECT_TRUE(console.IsOpen());
    EXPECT_TRUE(console.IsActive());
    EXPECT_TRUE(Plat::Input::IsTextCaptureEnabled());
    EXPECT_EQ(console.OnInput(Key(Plat::InputEventKind::Press, 'A')), 3); // open: every event
    EXPECT_EQ(console.OnInput(Key(Plat::InputEventKind::PointerMove, 0)), 3);
    EXPECT_EQ(console.OnInput(Key(Plat::InputEventKind::Press, grave)), 2);
    EXPECT_FALSE(console.IsOpen());
    EXPECT_FALSE(Plat::Input::IsTextCaptureEnabled());
    EXPECT_TRUE(console.IsActive()); // still drawn until the pane has slid shut
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
    console.Shutdown();
    DevConsole::Destroy();
    EXPECT_EQ(DevConsole::Instance(), nullptr);
}

TEST(DevConsole, OutputKeepsTheLatestLinesAndCommandErrors)
{
    DevConsole::Create(nullptr, "nosuchkey", "Console");
    DevConsole& console = *DevConsole::Instance();
    EXPECT_EQ(console.GetToggleKey().count, 0);
    // Lines of 4 characters cost 5 of the buffer: the newest 2457 fit.
    constexpr int kLines = 5000;
    // 1000 + i % 9000 stays at four digits (1000 to 5999 here), so each line costs the same.
    for (int i = 0; i < kLines; ++i) console.Print(std::to_string(1000 + i % 9000).c_str(), false);
    const std::vector<std::string> kept = console.GetOutput();
    // Two lines of slack are allowed below the buffer's size. With 2457 lines kept, the first must
    // be 1000 + 5000 - 2457 = 3543 and the last 5999.
    ASSERT_GE(kept.size() * 5, ConsoleOutput::kBufferSize - 2 * 5);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], std::to_string(1000 + (kLines - kept.size() + i) % 9000)) << i;

    EXPECT_FALSE(console.RunCommand("x = 1")); // no script state yet
    GlobalLua::Initialize();
    EXPECT_TRUE(console.RunCommand("consoleValue = 6 * 7"));
    EXPECT_EQ(GlobalLua::GetState().GetNumber("consoleValue"), 42.0);
    // A console made before the state has no hooks: the error comes as the
    // state's trace line.
    EXPECT_FALSE(console.RunCommand("this is not lua"));
    // The echo is printed before the command runs, so it stands just above the error.
    const std::vector<std::string> lines = console.GetOutput();
    EXPECT_EQ(lines[lines.size() - 2], "]this is not lua");
    EXPECT_NE(lines.back().find("expected"), std::string::npos) << lines.back();
    GlobalLua::Shutdown();
    DevConsole::Destroy();
}

TEST(DevConsole, FollowsTheGlobalStatesPrintsAlertsAndFunctionNames)
{
    GlobalLua::Initialize();
    LuaConfig& state = GlobalLua::GetState();
    ASSERT_TRUE(DevConsole::Create(nullptr, "grave", "Console"));
    DevConsole& console = *DevConsole::Instance();
    ASSERT_TRUE(console.RunCommand("print('one', 2)  _ALERT('careful')"));
    {
        // The binding's scope is the name's lifetime: making it adds the name, and leaving the
        // block removes it.
        LuaBinding::Obj bound = LuaBinding::MakeObj<void()>(state, "console_probe", [] {});
        EXPECT_EQ(console.GetNames().count("console_probe"), 1u);
    }
    EXPECT_EQ(console.GetNames().count("console_probe"), 0u);
    // Level 0 keeps Lua from putting a position before the message, so the text is exactly "loud".
    EXPECT_FALSE(state.RunString("error('loud', 0)"));
    ASSERT_GE(console.GetOutput().size(), 4u);
    // Counting from the end skips the command's echo and anything printed earlier.
    const size_t n = console.GetOutput().size();
    EXPECT_EQ(console.GetOutput()[n - 4], "one\t2");
    EXPECT_EQ(console.GetOutput()[n - 3], "careful");
    EXPECT_EQ(console.GetOutput()[n - 2], "LUA -- loud"); // the state's trace line, then its alert
    EXPECT_EQ(console.GetOutput()[n - 1], "loud");
    DevConsole::Destroy();
    // Without the console the hooks are gone: nothing reaches freed memory.
    EXPECT_TRUE(state.RunString("print('after')"));
    GlobalLua::Shutdown();
}

} // namespace
