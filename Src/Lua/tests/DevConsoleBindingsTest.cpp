// Key bindings: Lua commands run by key combinations while the console is
// closed.
#include "Src/Lua/DevConsole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Src/Lua/tests/ConsoleFixture.h"

namespace {

using consoletest::ConsoleTest;
using consoletest::Event;
using consoletest::Press;

// Checks how key presses turn into Lua commands through bindings made with the script function
// bind. The tests drive the console with synthetic input events and look at two effects: global
// Lua counters that the bound commands raise, and the text the console prints. Both tests share a
// reader that returns only output added since its last call, so a call whose result is dropped
// sets a new starting point.
class ConsoleBindingsTest : public ConsoleTest {
protected:
    // Goes straight to the global state, so the output gets no "]" echo of the line, unlike
    // RunCommand.
    bool Run(const char* line) { return GlobalLua::GetState().RunString(line); }
    double Count(const char* name) { return GlobalLua::GetState().GetNumber(name); }
    // The lines the output gained since the last call.
    std::vector<std::string> NewLines()
    {
        const std::vector<std::string> all = console->GetOutput();
        // The clamp keeps the start iterator within the vector if the output has become shorter
        // since the last call.
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(m_seen, all.size())),
                                       all.end());
        m_seen = all.size();
        return fresh;
    }

private:
    // A count of lines, not a position in the console's buffer, so it fits only while old lines
    // stay in the output.
    size_t m_seen = 0;
};

TEST_F(ConsoleBindingsTest, AKeyPressRunsTheFirstBindingInPackedOrderWhileClosed)
{
    // The counters start at 0 so that a command that never ran reads as 0.
    ASSERT_TRUE(Run("a = 0 ca = 0 g = 0"
                    " bind('a', 'a = a + 1') bind('control+a', 'ca = ca + 1') bind('grave', 'g = g + 1')"));
    // Drops the messages the three bind calls printed; otherwise the next comparison would include
    // them.
    NewLines();
    const uint32_t control = Plat::InputModifier::Control;
    EXPECT_EQ(console->OnInput(Press('A')), 0); // the application goes on with the key
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"]a = a + 1"}));
    // Both bindings hear control+a: only the greater packed value runs.
    console->OnInput(Press('A', control));
    EXPECT_EQ(Count("a"), 1.0);
    EXPECT_EQ(Count("ca"), 1.0);
    // Only the press runs a command: a release or another key event leaves the counter at 1.
    console->OnInput(Event(Plat::InputEventKind::Release, 'A'));
    console->OnInput(Event(Plat::InputEventKind::KeyOther, 'A'));
    EXPECT_EQ(Count("a"), 1.0);

    // The toggle key opens the console and runs nothing; the open console
    // runs no bindings.
    EXPECT_EQ(Open(), 1);
    console->OnInput(Press('A'));
    EXPECT_EQ(Open(), 2);
    EXPECT_EQ(Count("g"), 0.0);
    EXPECT_EQ(Count("a"), 1.0);
    // Closed again, the console runs the binding once more, taking a from 1 to 2.
    console->OnInput(Press('A'));
    EXPECT_EQ(Count("a"), 2.0);
}

TEST_F(ConsoleBindingsTest, BindReplacesReportsAndListsInKeyNameOrder)
{
    ASSERT_TRUE(Run("bind_list()"));
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"key bindings", "------------"}));

    struct Case {
        const char* line;
        const char* printed;
    };
    const Case cases[] = {
        {"bind('f1', 'x = 1')", "'f1' has been bound to 'x = 1'"},
        {"bind('b', 'first')", "'b' has been bound to 'first'"},
        {"bind('b', 'second')", "'b' has been bound to 'second'"},
        {"bind(' ctrl + a ', 'y = 1')", "' ctrl + a ' has been bound to 'y = 1'"},
        {"bind('nosuchkey', 'z')", "invalid bind key 'nosuchkey'"},
        // The first three keys order bindings: these two are one.
        {"bind('control+shift+alt+a', 'four a')", "'control+shift+alt+a' has been bound to 'four a'"},
        {"bind('control+shift+alt+b', 'four b')", "'control+shift+alt+b' has been bound to 'four b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        NewLines();
        // An unknown key name is only reported in the output; the command itself still succeeds.
        ASSERT_TRUE(console->RunCommand(c.line));
        EXPECT_EQ(NewLines(), (std::vector<std::string>{std::string("]") + c.line, c.printed}));
    }
    // Six of the seven calls bind something and two of those replace an earlier binding, which
    // leaves 4.
    EXPECT_EQ(console->GetBindingCount(), 4u);
    ASSERT_TRUE(Run("bind_list()"));
    // The list prints normalised key names, so ' ctrl + a ' appears as 'control+a', while bind's
    // own message repeats the text it was given.
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"key bindings", "------------", "'b' has been bound to 'second'",
                                                    "'control+a' has been bound to 'y = 1'",
                                                    "'control+shift+alt+b' has been bound to 'four b'",
                                                    "'f1' has been bound to 'x = 1'"}));

    LuaConfig& state = GlobalLua::GetState();
    // A table in place of the key name raises a Lua error and leaves the bindings unchanged.
    EXPECT_FALSE(state.RunString("bind({}, 'x')", false));
    EXPECT_NE(state.GetLastError().find("const char*"), std::string::npos) << state.GetLastError();
    EXPECT_EQ(console->GetBindingCount(), 4u);

    // The newest of two alike combinations is the one its keys run.
    const uint32_t held = Plat::InputModifier::Control | Plat::InputModifier::Shift | Plat::InputModifier::Alt;
    ASSERT_TRUE(Run("four = 0 bind('control+shift+alt+b', 'four = four + 1')"));
    // The binding with b took the place of the one with a, so this press must not raise the
    // counter.
    console->OnInput(Press('A', held));
    EXPECT_EQ(Count("four"), 0.0);
    console->OnInput(Press('B', held));
    EXPECT_EQ(Count("four"), 1.0);
}

} // namespace
