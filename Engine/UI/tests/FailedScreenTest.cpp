// A screen whose file failed to load: still made for its form, it says so
// in one line drawn above its widgets, and an Escape nobody else takes
// leaves it (the program's handler decides how, else it is deactivated).
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/UI.h"
#include "Engine/UI/tests/RecordingRenderProxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the shared screen manager against two small screen files written to a temporary folder,
// one cut off in mid-table and one that parses. The fixture mounts the folder under the "data"
// alias and has the manager draw into a recording proxy, so a test can compare draw calls in
// order. One test checks fault text, drawing order and the cases that stay silent. The other runs
// a table of key events and compares the result, the screens left active and the handler calls.
// Screen changes are followed by a Flush before their outcome is read.
constexpr const char* kBroken = "screen = {\n  widgets = {\n    { name = \"x\", kind = \n";
// Unlike kBroken, which stops after "kind =" with three braces still open, this text is complete;
// its one button spans the whole window.
constexpr const char* kGood =
    "screen = { widgets = { { name = \"btnOk\", kind = \"button\", rect = { 0, 1, 0, 1 } } } }";

class FailedScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager is one instance shared by all tests, so whatever an earlier test left in it
        // goes before it is initialized with this fixture's proxies.
        mgr.Shutdown();
        ASSERT_TRUE(mgr.Initialize(&render, &sound, "x", false, "english", false));
        m_data.Write("Art/UI/Screens/Broken.lua", kBroken);
        m_data.Write("Art/UI/Screens/Good.lua", kGood);
        ASSERT_TRUE(FilePath::AddAlias("data", "failedscreen", 100, FilePathHD::Create(m_data.Path().c_str(), 1)));
    }
    void TearDown() override
    {
        // The manager was given pointers to render and sound, so it must shut down while these
        // members still exist; the alias goes before m_data does.
        mgr.Shutdown();
        FilePath::RemoveAlias("data", "failedscreen");
    }

    static Plat::InputEvent Key(int32_t kind, int32_t key)
    {
        Plat::InputEvent event;
        event.kind = kind;
        event.key = key;
        return event;
    }
    // Names run from bottom to top, since each screen is activated over the one before. A failed
    // ASSERT here ends only this helper, not the test that called it.
    void Show(const std::vector<const char*>& names)
    {
        for (const char* name : names) {
            ASSERT_NE(mgr.LoadScreen(name), nullptr);
            mgr.ActivateScreen(name);
        }
        mgr.Flush();
    }

    TempFolder m_data{"failedscreen"};
    uitest::RecordingRenderProxy render;
    UI::NullSoundProxy sound;
    UI::ScreenManager& mgr = UI::ScreenManager::i();
};

TEST_F(FailedScreenTest, TheFormStillBindsAndTheScreenSaysSoAboveItsWidgets)
{
    // Must exist before CreateScreen, because the parse error is logged while the screen is being
    // made.
    db::CaptureSink log;
    struct Form : UI::ScreenImpl {
        explicit Form(std::vector<std::string>& calls) : drawn(calls) {}
        void OnCreate(UI::Screen* screen) override
        {
            // A form's view across the window, made after the file's turn.
            view.Bind(screen, "ctmScene");
            view.BindRender([this] { drawn.push_back("scene"); });
        }
        // Refers to the proxy's own call list, so "scene" lands between the recorded quads and
        // text and shows the true drawing order.
        std::vector<std::string>& drawn;
        UI::CustomWidget view;
    } form(render.calls);
    UI::Screen* screen = mgr.CreateScreen("Broken", &form);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetLoadFault(), "its file does not parse");
    ASSERT_NE(screen->FindWidget("ctmScene"), nullptr);
    EXPECT_TRUE(HasLineStarting(log, "UI -- Screen file 'DATA:Art/UI/Screens/Broken.lua' does not parse"));
    const std::u16string notice = u"Screen 'Broken' did not load (its file does not parse); Escape leaves it.";
    EXPECT_EQ(screen->GetLoadFaultNotice(), notice);

    // Copying char16_t to char one by one keeps the text intact only because the notice is plain
    // ASCII.
    const std::string line = "text:" + std::string(notice.begin(), notice.end());
    mgr.ActivateScreen("Broken");
    mgr.Flush();
    mgr.Draw();
    // Alone it covers the window first (no earlier picture stays behind
    // it); then the view's own drawing, then the band and the line above it.
    EXPECT_EQ(render.calls, (std::vector<std::string>{"begin", "quad:", "scene", "quad:", line, "end"}));
    ASSERT_FALSE(render.quads.empty());
    EXPECT_EQ(render.quads[0].rect, (UI::Rect2f{0.0f, 1.0f, 0.0f, 1.0f}));
    ASSERT_EQ(render.texts.size(), 1u);
    EXPECT_EQ(render.texts[0].text, notice);

    // Over another screen (a popup) it leaves what lies below in sight.
    mgr.DeactivateScreen("Broken");
    // Broken keeps its form through this second activation: "scene" is expected again, but the
    // first full-window "quad:" is not.
    Show({"Good", "Broken"});
    render.calls.clear();
    mgr.Draw();
    EXPECT_EQ(render.calls, (std::vector<std::string>{"begin", "scene", "quad:", line, "end"}));

    // A good file and a screen without one say nothing.
    render.texts.clear();
    // LoadScreen must return a screen even for a name that has no file, or Show's assertion fails.
    Show({"NoFile"});
    EXPECT_EQ(mgr.FindScreen("Good")->GetLoadFault(), "");
    EXPECT_EQ(mgr.FindScreen("NoFile")->GetLoadFault(), "");
    mgr.DeactivateScreen("Broken");
    mgr.Flush();
    mgr.Draw();
    EXPECT_TRUE(render.texts.empty());
}

TEST_F(FailedScreenTest, EscapeThatNobodyTakesLeavesAFailedScreen)
{
    // None binds nullptr, Keeps returns true and Declines returns false, which leaves the manager
    // to deactivate the screen itself.
    enum class Hook { None, Keeps, Declines };       // the program's handler
    // Passes and ClosesItself both return false for Escape, but the latter has by then deactivated
    // its own screen; Takes returns true.
    enum class Form { Passes, Takes, ClosesItself }; // the top screen's own input handler on Escape
    enum class Event { Escape, EscapeRelease, Enter };
    struct Case {
        const char* name;
        // Must not be empty, since the last name picks the screen that gets the input handler.
        std::vector<const char*> shown; // bottom to top
        Hook hook;
        Form form;
        Event event;
        // What HandleInput must return: true also when the failed screen is left, not only when a
        // handler took the key.
        bool consumed;
        std::vector<std::string> activeAfter;
        int hookCalls;
    };
    const Case cases[] = {
        {"alone, no handler: deactivated", {"Broken"}, Hook::None, Form::Passes, Event::Escape, true, {}, 0},
        {"a popup over a good screen: closed",
         {"Good", "Broken"},
         Hook::None,
         Form::Passes,
         Event::Escape,
         true,
         {"Good"},
         0},
        {"the program's handler took it", {"Broken"}, Hook::Keeps, Form::Passes, Event::Escape, true, {"Broken"}, 1},
        {"the program's handler declined", {"Broken"}, Hook::Declines, Form::Passes, Event::Escape, true, {}, 1},
        {"the form's own Escape comes first", {"Broken"}, Hook::Keeps, Form::Takes, Event::Escape, true, {"Broken"}, 0},
        {"a release is not a press", {"Broken"}, Hook::Keeps, Form::Passes, Event::EscapeRelease, false, {"Broken"}, 0},
        {"another key", {"Broken"}, Hook::Keeps, Form::Passes, Event::Enter, false, {"Broken"}, 0},
        {"a popup closing on Escape leaves the failed screen under it alone",
         {"Broken", "Good"},
         Hook::Keeps,
         Form::ClosesItself,
         Event::Escape,
         false,
         {"Broken"},
         0},
        {"a good screen keeps Escape for others",
         {"Broken", "Good"},
         Hook::Keeps,
         Form::Passes,
         Event::Escape,
         false,
         {"Broken", "Good"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Screens left active by the case before would otherwise show up in activeAfter.
        mgr.UnloadAllScreens();
        Show(c.shown);
        int hookCalls = 0;
        std::string hookSaw;
        if (c.hook == Hook::None) {
            mgr.BindLeaveFailedScreen(nullptr);
        } else {
            const bool keeps = c.hook == Hook::Keeps;
            // Counter and name are captured by reference and belong to this pass of the loop, so
            // the handler is bound anew for each case before its event is sent; keeps is copied
            // because its block ends before the call.
            mgr.BindLeaveFailedScreen([&, keeps](UI::Screen* screen) {
                ++hookCalls;
                hookSaw = screen->GetName();
                return keeps;
            });
        }
        const Form form = c.form;
        mgr.FindScreen(c.shown.back())->BindInput([this, form](UI::Screen* screen, const Plat::InputEvent& event) {
            if (event.key != Plat::InputKey::Escape) return false;
            if (form == Form::ClosesItself) {
                mgr.DeactivateScreen(screen->GetName().c_str());
                // Flushing inside the handler makes Broken the top screen while the same Escape is
                // still being handled. For {"Broken", "Good"} the result must still be false, with
                // Broken active and no hook call: one press closes at most one screen.
                mgr.Flush();
            }
            return form == Form::Takes;
        });
        const Plat::InputEvent event = c.event == Event::Enter ? Key(Plat::InputEventKind::Press, Plat::InputKey::Enter)
                                       : c.event == Event::EscapeRelease
                                           ? Key(Plat::InputEventKind::Release, Plat::InputKey::Escape)
                                           : Key(Plat::InputEventKind::Press, Plat::InputKey::Escape);
        EXPECT_EQ(mgr.HandleInput(event), c.consumed);
        // Applies a deactivation requested during HandleInput before the active names are read.
        mgr.Flush();
        EXPECT_EQ(mgr.GetActiveScreenNames(), c.activeAfter);
        EXPECT_EQ(hookCalls, c.hookCalls);
        // Without a call hookSaw stays empty, so the name is compared only in cases that expect
        // one.
        if (c.hookCalls > 0) {
            EXPECT_EQ(hookSaw, "Broken");
        }
    }
}

} // namespace
