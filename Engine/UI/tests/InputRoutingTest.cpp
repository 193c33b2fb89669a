// Input through the screen manager: who sees an event and in what order,
// the pointer's widget (enter, exit, locks), tooltips, and the events and
// frame times the manager makes safe before anyone sees them.
#include "Engine/UI/UI.h"

#include "Engine/Plat/Input.h"
#include "Engine/UI/tests/RecordingRenderProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

namespace {

Plat::InputEvent Pointer(int32_t kind, float x, float y, int32_t key = 0)
{
    Plat::InputEvent e;
    e.kind = kind;
    e.key = key;
    e.x = x;
    e.y = y;
    return e;
}

Plat::InputEvent Move(float x, float y)
{
    return Pointer(Plat::InputEventKind::PointerMove, x, y, Plat::InputKey::PointerMove);
}

Plat::InputEvent Click(float x, float y)
{
    return Pointer(Plat::InputEventKind::Press, x, y, Plat::InputKey::MouseLeft);
}

Plat::InputEvent Key(int32_t key)
{
    Plat::InputEvent e;
    e.kind = Plat::InputEventKind::Press;
    e.key = key;
    return e;
}

// A game screen at the bottom with two custom views side by side (left and
// right half), an overlay screen on top, and an application hook. Every
// input handler writes its name into `seen` and consumes what its flag
// says; the views' enter and exit handlers write into `crossings`.
class InputRoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.Shutdown();
        ASSERT_TRUE(mgr.Initialize(&render, &sound, "x", false, "english", false));
        mgr.BindInput("App", [this](const Plat::InputEvent&) { return Saw("app", appConsumes); });
        game = mgr.CreateScreen("game", nullptr);
        overlay = mgr.CreateScreen("overlay", nullptr);
        game->BindInput([this](UI::Screen*, const Plat::InputEvent&) { return Saw("game", true); });
        overlay->BindInput([this](UI::Screen*, const Plat::InputEvent&) { return Saw("overlay", overlayConsumes); });
        for (auto [view, name, rect] : {std::tuple{&left, "left", UI::Rect2f{0.0f, 0.5f, 0.0f, 1.0f}},
                                        std::tuple{&right, "right", UI::Rect2f{0.5f, 1.0f, 0.0f, 1.0f}}}) {
            ASSERT_TRUE(view->Bind(game, name));
            view->SetRect(rect);
            const std::string tag = name;
            view->BindInput([this, tag](const Plat::InputEvent&) { return Saw(tag, viewsConsume); });
            view->BindMouseEnter([this, tag] { crossings.push_back("enter:" + tag); });
            view->BindMouseExit([this, tag] { crossings.push_back("exit:" + tag); });
        }
        mgr.ActivateScreen("game");
        mgr.ActivateScreen("overlay");
        mgr.Flush();
    }
    void TearDown() override { mgr.Shutdown(); }

    bool Saw(const std::string& who, bool consumes)
    {
        seen.push_back(who);
        return consumes;
    }

    UI::ScreenManager& mgr = UI::ScreenManager::i();
    uitest::RecordingRenderProxy render;
    uitest::NullSoundProxy sound;
    UI::Screen* game = nullptr;
    UI::Screen* overlay = nullptr;
    UI::CustomWidget left, right;
    std::vector<std::string> seen;
    std::vector<std::string> crossings; // mouse enter and exit
    bool appConsumes = false;
    bool overlayConsumes = false;
    bool viewsConsume = true;
};

TEST_F(InputRoutingTest, AppHookThenTopScreenThenTheWidgetTheEventIsFor)
{
    struct Case {
        const char* name;
        bool app, overlay, views;
        Plat::InputEvent event;
        std::vector<std::string> seen;
        bool consumed;
    };
    const Case cases[] = {
        {"app consumes", true, false, true, Click(0.25f, 0.5f), {"app"}, true},
        {"top screen consumes", false, true, true, Click(0.25f, 0.5f), {"app", "overlay"}, true},
        // The screen below the top one never sees input directly.
        {"left view", false, false, true, Click(0.25f, 0.5f), {"app", "overlay", "left"}, true},
        {"right view only", false, false, true, Click(0.75f, 0.5f), {"app", "overlay", "right"}, true},
        {"nobody consumes", false, false, false, Click(0.75f, 0.5f), {"app", "overlay", "right"}, false},
        // A key without a keyboard lock goes where the pointer last was.
        {"key under the pointer", false, false, true, Key('A'), {"app", "overlay", "right"}, true},
    };
    mgr.HandleInput(Move(0.25f, 0.5f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appConsumes = c.app;
        overlayConsumes = c.overlay;
        viewsConsume = c.views;
        seen.clear();
        EXPECT_EQ(mgr.HandleInput(c.event), c.consumed);
        EXPECT_EQ(seen, c.seen);
    }

    // With the keyboard lock the key goes to its holder, wherever the
    // pointer is; a disabled view gets nothing.
    mgr.HandleInput(Move(0.25f, 0.5f));
    ASSERT_TRUE(right.RequestKeyboardLock());
    seen.clear();
    mgr.HandleInput(Key('A'));
    EXPECT_EQ(seen, (std::vector<std::string>{"app", "overlay", "right"}));
    right.SetEnabled(false);
    seen.clear();
    EXPECT_FALSE(mgr.HandleInput(Click(0.75f, 0.5f)));
    EXPECT_EQ(seen, (std::vector<std::string>{"app", "overlay"}));

    // The test hook gives an event straight to a named custom widget.
    seen.clear();
    EXPECT_TRUE(game->SendWidgetEvent("left", Key('B')));
    EXPECT_FALSE(game->SendWidgetEvent("missing", Key('B')));
    EXPECT_EQ(seen, (std::vector<std::string>{"left"}));
}

TEST_F(InputRoutingTest, WidgetsAboveTheViewStopThePointerGroupsAndLabelsLetItThrough)
{
    struct Case {
        const char* name;
        UI::WidgetKind kind;
        bool visible;
        bool viewGetsIt;
    };
    const Case cases[] = {
        {"button", UI::WidgetKind::Button, true, false},        {"art", UI::WidgetKind::ArtLabel, true, false},
        {"hidden button", UI::WidgetKind::Button, false, true}, {"group", UI::WidgetKind::Generic, true, true},
        {"text label", UI::WidgetKind::TextLabel, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the top screen, over the left view's middle.
        const std::string name = std::string("w").append(std::to_string(n++));
        UI::Widget* widget = overlay->CreateWidget(name.c_str(), c.kind);
        ASSERT_NE(widget, nullptr);
        widget->rect = {0.2f, 0.3f, 0.4f, 0.6f};
        widget->visible = c.visible;
        seen.clear();
        mgr.HandleInput(Click(0.25f, 0.5f));
        const bool got = std::find(seen.begin(), seen.end(), "left") != seen.end();
        EXPECT_EQ(got, c.viewGetsIt);
        widget->visible = false; // out of the next case's way
    }
}

TEST_F(InputRoutingTest, EnterAndExitFollowThePointerAndTheActiveScreens)
{
    mgr.HandleInput(Move(0.25f, 0.5f));
    mgr.HandleInput(Move(0.3f, 0.5f)); // still inside: no second enter
    mgr.HandleInput(Move(0.75f, 0.5f));
    EXPECT_EQ(crossings, (std::vector<std::string>{"enter:left", "exit:left", "enter:right"}));
    EXPECT_EQ(mgr.GetHoveredWidget(), game->FindWidget("right"));

    // A screen that goes takes its widget from under the pointer at the
    // next frame; coming back enters it again.
    crossings.clear();
    mgr.DeactivateScreen("game");
    mgr.Update(0.1f);
    EXPECT_EQ(crossings, (std::vector<std::string>{"exit:right"}));
    mgr.ActivateScreen("game", 0);
    mgr.Update(0.1f);
    EXPECT_EQ(crossings, (std::vector<std::string>{"exit:right", "enter:right"}));
}

TEST_F(InputRoutingTest, MouseLockTakesEveryPointerEventUntilItGoes)
{
    // Press on the left view, drag to the right half: the left view keeps
    // the events and the pointer.
    mgr.HandleInput(Move(0.25f, 0.5f));
    ASSERT_TRUE(left.RequestMouseLock());
    EXPECT_TRUE(left.HasMouseLock());
    seen.clear();
    crossings.clear();
    mgr.HandleInput(Move(0.9f, 0.5f));
    mgr.HandleInput(Pointer(Plat::InputEventKind::Release, 0.9f, 0.5f, Plat::InputKey::MouseLeft));
    EXPECT_EQ(seen, (std::vector<std::string>{"app", "overlay", "left", "app", "overlay", "left"}));
    EXPECT_TRUE(crossings.empty());
    // Letting go hands the pointer to what is under it now.
    left.ReleaseMouseLock();
    EXPECT_FALSE(left.HasMouseLock());
    EXPECT_EQ(crossings, (std::vector<std::string>{"exit:left", "enter:right"}));

    // The lock also goes when its holder can no longer take events.
    struct Case {
        const char* name;
        void (*lose)(UI::CustomWidget& view, UI::ScreenManager& mgr);
    };
    const Case cases[] = {
        {"hidden", [](UI::CustomWidget& v, UI::ScreenManager&) { v.SetVisible(false); }},
        {"disabled", [](UI::CustomWidget& v, UI::ScreenManager&) { v.SetEnabled(false); }},
        {"unbound", [](UI::CustomWidget& v, UI::ScreenManager&) { v.Unbind(); }},
        {"screen deactivated",
         [](UI::CustomWidget&, UI::ScreenManager& m) {
             m.DeactivateScreen("game");
             m.Flush();
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI::CustomWidget holder(game, ("holder" + std::to_string(n++)).c_str());
        holder.SetRect({0.0f, 0.1f, 0.0f, 0.1f});
        holder.BindInput([this](const Plat::InputEvent&) { return Saw("holder", true); });
        ASSERT_TRUE(holder.RequestMouseLock());
        c.lose(holder, mgr);
        EXPECT_FALSE(holder.HasMouseLock());
        seen.clear();
        mgr.HandleInput(Click(0.05f, 0.05f)); // even over its own rectangle
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "holder"), 0);
        // Gone for good: it does not come back with the widget or screen.
        holder.SetVisible(true);
        holder.SetEnabled(true);
        mgr.ActivateScreen("game");
        mgr.Flush();
        EXPECT_FALSE(holder.HasMouseLock());
    }
    UI::CustomWidget unbound;
    EXPECT_FALSE(unbound.RequestMouseLock());

    // A holder that goes while the pointer is away from it lets go of the
    // lock without running its own exit handler on its way out.
    int exits = 0;
    auto going = std::make_unique<UI::CustomWidget>(game, "going");
    going->SetRect({0.0f, 0.1f, 0.0f, 0.1f});
    going->BindMouseExit([&exits] { ++exits; });
    mgr.HandleInput(Move(0.05f, 0.05f));
    ASSERT_TRUE(going->RequestMouseLock());
    mgr.HandleInput(Move(0.9f, 0.5f));
    crossings.clear();
    going.reset();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(crossings, (std::vector<std::string>{"enter:right"}));
}

TEST_F(InputRoutingTest, PositionsOutsideTheWindowAreClamped)
{
    struct Case {
        float x, y, wantX, wantY;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {-0.5f, 2.0f, 0.0f, 1.0f}, {1.5f, -3.0f, 1.0f, 0.0f}, {nan, 0.25f, 0.0f, 0.25f},
        {inf, -inf, 1.0f, 0.0f},   {0.4f, 0.6f, 0.4f, 0.6f},
    };
    std::vector<std::pair<float, float>> got;
    mgr.BindInput("App", [&got](const Plat::InputEvent& e) {
        got.emplace_back(e.x, e.y);
        return false;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        got.clear();
        seen.clear();
        mgr.HandleInput(Click(c.x, c.y));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], std::make_pair(c.wantX, c.wantY));
        // The clamped point decides the widget: the right view for x = 1.
        EXPECT_EQ(seen.back(), c.wantX < 0.5f ? "left" : "right");
    }
}

TEST_F(InputRoutingTest, BadFrameTimesCountAsZero)
{
    std::vector<float> steps;
    game->BindUpdate([&steps](UI::Screen*, float dt, bool, bool) { steps.push_back(dt); });
    const float inf = std::numeric_limits<float>::infinity();
    for (float dt : {-1.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.25f}) mgr.Update(dt);
    EXPECT_EQ(steps, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.25f}));
}

TEST_F(InputRoutingTest, ToolTipShowsAfterTheRestAndHidesWhenThePointerLeaves)
{
    std::vector<std::string> asked;
    bool screenTakesIt = true;
    overlay->BindToolTip([&](UI::Screen* s, const char* tip, const char* widget, bool show) {
        asked.push_back(s->GetName() + ":" + tip + ":" + widget + (show ? "+" : "-"));
        return screenTakesIt;
    });
    UI::Button button(overlay, "btnHelp");
    button.SetRect({0.1f, 0.2f, 0.1f, 0.2f});
    button.SetToolTip("tipHelp", u"Help");

    ASSERT_TRUE(mgr.HoverWidget("overlay", "btnHelp"));
    mgr.Update(UI::ScreenManager::kToolTipDelay * 0.6f);
    EXPECT_TRUE(asked.empty()); // not rested long enough
    mgr.Update(UI::ScreenManager::kToolTipDelay * 0.6f);
    EXPECT_EQ(asked, (std::vector<std::string>{"overlay:tipHelp:btnHelp+"}));
    mgr.Update(1.0f); // shown once
    EXPECT_TRUE(mgr.GetToolTipState().shownByScreen);
    mgr.HandleInput(Move(0.9f, 0.9f));
    EXPECT_EQ(asked, (std::vector<std::string>{"overlay:tipHelp:btnHelp+", "overlay:tipHelp:btnHelp-"}));
    EXPECT_FALSE(mgr.GetToolTipState().shown);

    // Not taken by the screen: the library draws it at the pointer; hiding
    // the widget takes it away.
    screenTakesIt = false;
    asked.clear();
    mgr.HoverWidget("overlay", "btnHelp");
    mgr.Update(UI::ScreenManager::kToolTipDelay);
    ASSERT_TRUE(mgr.GetToolTipState().shown);
    EXPECT_FALSE(mgr.GetToolTipState().shownByScreen);
    render.calls.clear();
    mgr.Draw();
    EXPECT_EQ(render.calls.back(), "end");
    EXPECT_EQ(render.calls[render.calls.size() - 2], "text:Help");
    button.SetVisible(false);
    mgr.Update(0.0f);
    EXPECT_FALSE(mgr.GetToolTipState().shown);
    EXPECT_EQ(asked, (std::vector<std::string>{"overlay:tipHelp:btnHelp+", "overlay:tipHelp:btnHelp-"}));
    EXPECT_FALSE(mgr.HoverWidget("overlay", "btnHelp")); // hidden
    EXPECT_FALSE(mgr.HoverWidget("overlay", "missing"));
}

} // namespace

namespace {

TEST_F(InputRoutingTest, ACapturingEditBoxTakesTheKeysUntilEnterOrEscapeEndsTheTyping)
{
    UI::EditText box;
    ASSERT_TRUE(box.Bind(game, "entry"));
    box.SetMaxCharacters(6);
    std::vector<std::pair<bool, std::u16string>> completed;
    box.BindEditTextComplete(
        [&](bool cancelled, const std::u16string& text) { completed.emplace_back(cancelled, text); });
    auto shifted = [](int32_t key) {
        Plat::InputEvent e = Key(key);
        e.modifiers = Plat::InputModifier::Shift;
        return e;
    };

    auto screensSaw = [&] { return std::find(seen.begin(), seen.end(), "overlay") != seen.end(); };
    mgr.HandleInput(Key('H'));
    EXPECT_TRUE(screensSaw()) << "not capturing: the screens see it";
    EXPECT_EQ(box.GetText(), u"");

    box.StartCapturing();
    seen.clear();
    struct Step {
        Plat::InputEvent event;
        std::u16string text;
    };
    const Step steps[] = {
        {shifted('G'), u"G"},
        {Key('G'), u"Gg"},
        {Key(Plat::InputKey::Space), u"Gg "},
        {Key('2'), u"Gg 2"},
        {Key(Plat::InputKey::Up), u"Gg 2"},
        {Key(Plat::InputKey::Backspace), u"Gg "},
        {Key('X'), u"Gg x"},
        {Key('Y'), u"Gg xy"},
        {Key('Z'), u"Gg xyz"},
        {Key('W'), u"Gg xyz"}, // at its longest
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(mgr.HandleInput(step.event));
        EXPECT_EQ(box.GetText(), step.text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"app", "app", "app", "app", "app", "app", "app", "app", "app", "app"}))
        << "the application's hooks come first; the screens see none of it";
    EXPECT_TRUE(mgr.HandleInput(Key(Plat::InputKey::Enter)));
    EXPECT_FALSE(box.IsCapturing());

    box.StartCapturing();
    EXPECT_TRUE(mgr.HandleInput(Key(Plat::InputKey::Escape)));
    EXPECT_EQ(completed, (std::vector<std::pair<bool, std::u16string>>{{false, u"Gg xyz"}, {true, u"Gg xyz"}}));

    // A hidden box gives the keyboard back.
    box.StartCapturing();
    box.SetVisible(false);
    seen.clear();
    mgr.HandleInput(Key('Q'));
    EXPECT_TRUE(screensSaw());
    EXPECT_EQ(box.GetText(), u"Gg xyz");
}

} // namespace
