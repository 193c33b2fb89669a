/*
 * Checks the screen manager and the widget proxies through what their handlers see. A typical test
 * creates screens, binds handlers that append to a local list, queues activations, and compares
 * the list once the manager has run. Activation is only queued, so a Flush or Update must come
 * before input, updates or drawing can reach a screen. The manager is a single shared instance,
 * which the fixture shuts down around each test; the tests that draw also give it the recording
 * render proxy first, as nothing is drawn without one.
 */
#include "Engine/UI/UI.h"

#include "Engine/Plat/Input.h"
#include "Engine/UI/tests/RecordingRenderProxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using RecordingRender = uitest::RecordingRenderProxy;
using NullSound = uitest::NullSoundProxy;

// Each test gets a clean manager (the library's one instance).
class ScreenManagerTest : public ::testing::Test {
protected:
    void SetUp() override { UI::ScreenManager::i().Shutdown(); }
    // Runs after a failed ASSERT too, and before the fixture's members are destroyed, so the
    // manager has let go of render and sound by the time they die.
    void TearDown() override { UI::ScreenManager::i().Shutdown(); }

    UI::ScreenManager& mgr = UI::ScreenManager::i();
    RecordingRender render;
    NullSound sound;
};

// Sets just the kind and the key; the event's other fields keep their defaults.
Plat::InputEvent KeyPress(int32_t key)
{
    Plat::InputEvent e;
    e.kind = Plat::InputEventKind::Press;
    e.key = key;
    return e;
}

TEST_F(ScreenManagerTest, InitializeNeedsBothProxiesAndHappensOnce)
{
    // A refused call does not use up the one initialization: the third call, with both proxies,
    // still succeeds.
    EXPECT_FALSE(mgr.Initialize(nullptr, &sound, "DATA:\\Art\\UI\\", false, "english", false));
    EXPECT_FALSE(mgr.Initialize(&render, nullptr, "DATA:\\Art\\UI\\", false, "english", false));
    ASSERT_TRUE(mgr.Initialize(&render, &sound, "DATA:\\Art\\UI\\", false, "english", true));
    // Refused while the manager is running, even with the same arguments; after Shutdown it is
    // allowed again, as the end of the test shows.
    EXPECT_FALSE(mgr.Initialize(&render, &sound, "DATA:\\Art\\UI\\", false, "english", true));
    EXPECT_EQ(mgr.GetArtFolder(), "DATA:\\Art\\UI\\");
    EXPECT_TRUE(mgr.GetUseTextureGlyphs());

    mgr.Draw();
    // A frame with no active screen is still opened and closed on the proxy.
    EXPECT_EQ(render.calls, (std::vector<std::string>{"begin", "end"}));
    mgr.Shutdown();
    mgr.Draw(); // no proxy any more: nothing drawn
    EXPECT_EQ(render.calls.size(), 2u);
    EXPECT_TRUE(mgr.Initialize(&render, &sound, "x", false, "english", false)); // again after shutdown
}

TEST_F(ScreenManagerTest, ActivationWaitsForFlushAndKeepsOrder)
{
    std::vector<std::string> events;
    for (const char* name : {"a", "b"}) {
        UI::Screen* s = mgr.CreateScreen(name, nullptr);
        ASSERT_NE(s, nullptr);
        // Records the name with "+" for activation and "-" for deactivation, so one list shows the
        // order across both screens.
        s->BindActivate(
            [&events](UI::Screen* screen, bool active) { events.push_back(screen->GetName() + (active ? "+" : "-")); });
    }
    EXPECT_EQ(mgr.CreateScreen("a", nullptr), nullptr); // name taken
    EXPECT_FALSE(mgr.ActivateScreen("missing"));

    ASSERT_TRUE(mgr.ActivateScreen("a"));
    // The second argument is the activation type; "a" was queued without one and counts as type 0.
    // That is why the counts below are 1 for type 0, 1 for type 1, and 2 when no type is given.
    ASSERT_TRUE(mgr.ActivateScreen("b", 1));
    EXPECT_FALSE(mgr.IsScreenActive("a")); // queued only
    EXPECT_EQ(mgr.GetCurrentScreen(), nullptr);
    mgr.Flush();
    // Listed bottom to top: the last one activated is at the end, and is the current screen.
    EXPECT_EQ(mgr.GetActiveScreenNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(mgr.GetActivationType("b"), 1);
    EXPECT_EQ(mgr.CountActiveScreens(), 2);
    EXPECT_EQ(mgr.CountActiveScreens(0), 1);
    EXPECT_EQ(mgr.CountActiveScreens(1), 1);
    EXPECT_EQ(mgr.GetCurrentScreen()->GetName(), "b");

    // Re-activating brings to the top without a second activation event.
    mgr.ActivateScreen("a");
    mgr.Flush();
    EXPECT_EQ(mgr.GetActiveScreenNames(), (std::vector<std::string>{"b", "a"}));

    // Deactivation is queued as well, so "a" still counts as active until the Flush.
    mgr.DeactivateAllScreens();
    EXPECT_TRUE(mgr.IsScreenActive("a"));
    mgr.Flush();
    EXPECT_TRUE(mgr.GetActiveScreenNames().empty());
    // Top-most leaves first.
    EXPECT_EQ(events, (std::vector<std::string>{"a+", "b+", "a-", "b-"}));
}

TEST_F(ScreenManagerTest, InputGoesToAppHooksFirstThenTopScreen)
{
    std::vector<std::string> seen;
    // A handler's return value tells whether it consumed the event; a consumed event goes no
    // further.
    mgr.BindInput("App", [&seen](const Plat::InputEvent& e) {
        seen.push_back("app" + std::to_string(e.key));
        return e.key == 'A'; // consumes A only
    });
    for (const char* name : {"bottom", "top"}) {
        mgr.CreateScreen(name, nullptr)->BindInput([&seen](UI::Screen* s, const Plat::InputEvent&) {
            seen.push_back(s->GetName());
            return true;
        });
        mgr.ActivateScreen(name);
    }
    mgr.Flush();

    EXPECT_TRUE(mgr.HandleInput(KeyPress('A')));
    EXPECT_TRUE(mgr.HandleInput(KeyPress('B')));
    // 'A' is 65 and stops at the hook. 'B' is 66, passes the hook and is consumed by the top
    // screen, so "bottom" sees neither.
    EXPECT_EQ(seen, (std::vector<std::string>{"app65", "app66", "top"}));

    // DoInput drains the platform's events of the frame.
    seen.clear();
    // The order is needed: the queue must be set up before an event is pushed, and Poll must run
    // before DoInput for the event to belong to the frame.
    ASSERT_TRUE(Plat::Input::Setup(false, 0));
    Plat::Input::PushEvent(KeyPress('B'));
    Plat::Input::Poll();
    mgr.DoInput();
    EXPECT_EQ(seen, (std::vector<std::string>{"app66", "top"}));
    Plat::Input::Shutdown();

    EXPECT_TRUE(mgr.UnbindInput("App"));
    // Unbinding a name that is no longer bound reports false.
    EXPECT_FALSE(mgr.UnbindInput("App"));
    seen.clear();
    mgr.HandleInput(KeyPress('A'));
    EXPECT_EQ(seen, (std::vector<std::string>{"top"}));
}

TEST_F(ScreenManagerTest, UpdateReportsFirstUpdateAndTopMost)
{
    std::vector<std::pair<bool, bool>> updates; // (first, topMost)
    mgr.CreateScreen("s", nullptr)->BindUpdate([&](UI::Screen*, float dt, bool first, bool topMost) {
        EXPECT_FLOAT_EQ(dt, 0.25f);
        updates.emplace_back(first, topMost);
    });
    // Leaves no record and does not use up the "first update" flag, which the first update after
    // activation still gets.
    mgr.Update(0.25f); // not active yet
    mgr.ActivateScreen("s");
    mgr.Flush();
    mgr.Update(0.25f);
    // Clears the flag passed to the handler although "s" is still the only active screen.
    mgr.SetTopMost(false);
    mgr.Update(0.25f);
    EXPECT_EQ(updates, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
}

TEST_F(ScreenManagerTest, WidgetsUpdateInNameOrderAsTheHandlersChangeThem)
{
    // Each frame the widgets present at its start update in name order; one
    // a handler removes or renames is skipped, one it adds waits a frame.
    UI::Screen* screen = mgr.CreateScreen("s", nullptr);
    std::vector<std::string> updates;
    // What widget b's handler does while the widgets are being updated; the loop below swaps it
    // for each frame.
    std::function<void()> onB = [] {};
    // The fifth proxy, e, starts unbound and is bound from inside a frame. It is declared out here
    // because a handler lasts no longer than its proxy.
    UI::WidgetProxy a(screen, "a"), b(screen, "b"), c(screen, "c"), d(screen, "d"), e;
    for (UI::WidgetProxy* proxy : {&a, &b, &c, &d}) {
        // The proxy pointer is captured by value, as the loop variable changes. The name is read
        // at each call, so a renamed widget reports its new one.
        proxy->BindUpdate([&, proxy](float) {
            updates.push_back(proxy->GetWidgetName());
            if (proxy == &b) onB();
        });
    }
    mgr.ActivateScreen("s");
    mgr.Flush();
    // The frames run in sequence, each starting from the widgets the last one left. When b renames
    // d to "bb", the new name sorts after b and could still be reached in that frame, yet it is
    // skipped until the next. "ab" sorts before b and joins in the frame after it is added.
    const struct {
        const char* what;
        std::function<void()> duringB;
        std::vector<std::string> updated;
    } frames[] = {
        {"all four", [] {}, {"a", "b", "c", "d"}},
        {"the same again", [] {}, {"a", "b", "c", "d"}},
        {"c removed", [&] { screen->RemoveWidget("c"); }, {"a", "b", "d"}},
        {"without c", [] {}, {"a", "b", "d"}},
        {"d renamed", [&] { screen->RenameWidget("d", "bb"); }, {"a", "b"}},
        {"d as bb", [] {}, {"a", "b", "bb"}},
        {"e added",
         [&] {
             e.Bind(screen, "ab");
             e.BindUpdate([&updates](float) { updates.push_back("ab"); });
         },
         {"a", "b", "bb"}},
        {"with e", [] {}, {"a", "ab", "b", "bb"}},
    };
    for (const auto& frame : frames) {
        updates.clear();
        onB = frame.duringB;
        mgr.Update(0.1f);
        EXPECT_EQ(updates, frame.updated) << frame.what;
    }
}

TEST_F(ScreenManagerTest, ClearColourFollowsOverride)
{
    EXPECT_EQ(mgr.GetClearColour(), 0xFF000000u);
    mgr.SetOverrideClearColour(true, 0xFF336699u);
    EXPECT_EQ(mgr.GetClearColour(), 0xFF336699u);
    // With the override off, the colour passed along has no effect and the default black comes
    // back.
    mgr.SetOverrideClearColour(false, 0xFF336699u);
    EXPECT_EQ(mgr.GetClearColour(), 0xFF000000u);
}

// A form that binds its button when CreateScreen calls OnCreate. Its handler captures this, which
// holds good because the button is a member and takes the handler with it when the form dies.
struct FillForm final : UI::ScreenImpl {
    void OnCreate(UI::Screen* screen) override
    {
        // No widget was made beforehand: binding a name the screen does not have creates it.
        button.Bind(screen, "btnDirectHost");
        button.BindButtonClicked([this](const std::string& name) { clicked.push_back(name); });
    }
    UI::Button button;
    std::vector<std::string> clicked;
};

TEST_F(ScreenManagerTest, ProxiesShareWidgetStateAndClicksNeedEnabledButton)
{
    FillForm form;
    UI::Screen* screen = mgr.CreateScreen("multiplayer", &form);
    ASSERT_NE(screen, nullptr);

    // A second proxy bound to the same name sees and changes the same widget.
    UI::Button other(screen, "btnDirectHost");
    ASSERT_TRUE(other.IsBound());
    other.SetEnabled(false);
    EXPECT_FALSE(form.button.GetEnabled());
    // A disabled button refuses the click and runs no handler, so the list below holds one click,
    // not two.
    EXPECT_FALSE(screen->ClickButton("btnDirectHost"));
    form.button.SetEnabled(true);
    EXPECT_TRUE(screen->ClickButton("btnDirectHost"));
    EXPECT_EQ(form.clicked, (std::vector<std::string>{"btnDirectHost"}));

    // A widget of another kind under that name refuses the binding.
    UI::WidgetProxy generic;
    // The widget is a button by now, and a plain WidgetProxy asks for the generic kind.
    EXPECT_FALSE(generic.Bind(screen, "btnDirectHost"));
    EXPECT_FALSE(screen->ClickButton("nothing"));
}

TEST_F(ScreenManagerTest, HandlersDieWithTheirProxyAndProxiesSurviveUnload)
{
    UI::Screen* screen = mgr.CreateScreen("s", nullptr);
    int clicks = 0;
    {
        UI::Button temporary(screen, "ok");
        temporary.BindButtonClicked([&clicks](const std::string&) { ++clicks; });
        EXPECT_TRUE(screen->ClickButton("ok"));
    }
    // The handler went with its proxy: a click reaches nobody.
    EXPECT_TRUE(screen->ClickButton("ok"));
    EXPECT_EQ(clicks, 1);

    UI::Button held(screen, "ok");
    // Gives the widget a text, so that the empty one read after the unload comes from the lost
    // binding and not from a text never set.
    held.SetText(u"Host");
    mgr.ActivateScreen("s");
    mgr.Flush();
    // Takes effect without a Flush, even for an active screen: it can no longer be found or be
    // current.
    mgr.UnloadScreen("s");
    EXPECT_EQ(mgr.FindScreen("s"), nullptr);
    EXPECT_EQ(mgr.GetCurrentScreen(), nullptr);
    // Unbound now: calls are harmless and getters give defaults.
    EXPECT_FALSE(held.IsBound());
    held.SetEnabled(false);
    EXPECT_FALSE(held.GetEnabled());
    EXPECT_EQ(held.GetText(), u"");
}

TEST_F(ScreenManagerTest, DrawRunsVisibleCustomWidgetsOfActiveScreensBottomToTop)
{
    ASSERT_TRUE(mgr.Initialize(&render, &sound, "x", false, "english", false));
    UI::Screen* low = mgr.CreateScreen("low", nullptr);
    UI::Screen* high = mgr.CreateScreen("high", nullptr);
    UI::Screen* idle = mgr.CreateScreen("idle", nullptr);
    // Widget names belong to their screen, so three screens can each have a "view".
    UI::CustomWidget lowView(low, "view");
    UI::CustomWidget hidden(low, "hidden");
    UI::CustomWidget highView(high, "view");
    UI::CustomWidget idleView(idle, "view");
    const std::pair<UI::CustomWidget*, const char*> views[] = {
        {&lowView, "view@low"}, {&hidden, "hidden@low"}, {&highView, "view@high"}, {&idleView, "view@idle"}};
    for (const auto& [view, tag] : views) {
        // The tag is copied into the lambda by an init-capture, as C++17 does not let a lambda
        // capture a structured binding by its plain name.
        ASSERT_TRUE(view->BindRender([this, tag = std::string(tag)] { render.calls.push_back(tag); }));
    }
    hidden.SetVisible(false);
    mgr.ActivateScreen("low");
    mgr.ActivateScreen("high");
    mgr.Draw(); // queued only: nothing active to draw yet
    render.calls.clear();
    mgr.Update(0.1f); // the frame's update applies the queue first
    mgr.Draw();
    // "hidden" is left out as invisible and "idle" because it was never activated; "low" was
    // activated first and so is drawn beneath "high".
    EXPECT_EQ(render.calls, (std::vector<std::string>{"begin", "view@low", "view@high", "end"}));

    // The handler goes with its proxy; another kind under the name refuses
    // the binding.
    render.calls.clear();
    highView.Unbind();
    mgr.Draw();
    EXPECT_EQ(render.calls, (std::vector<std::string>{"begin", "view@low", "end"}));
    UI::Button button(low, "btn");
    UI::CustomWidget onButton;
    EXPECT_FALSE(onButton.Bind(low, "btn"));
    // After the refused Bind the proxy has no widget, so there is nothing to attach a handler to
    // and the call returns false.
    EXPECT_FALSE(onButton.BindRender([] {}));
}

} // namespace
