// Widget state through the proxies (rectangles, textures, groups, the
// handlers that hear of changes), what the manager draws of it through the
// render proxy, the look-ups by name, and handlers that take their own
// widget or screen away.
#include "Engine/UI/UI.h"

#include "Engine/UI/tests/RecordingRenderProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sets widget state through proxies and checks it in three places: read back from the proxy, read
// from the widget record, and seen in the calls a recording render proxy collects while the
// manager draws. Several proxies may share one widget, found by its name, so a change made through
// one proxy belongs to the widget and not to the proxy. Activation is deferred, so the drawing
// tests activate the screen, run an update and only then draw. The last test has handlers destroy
// proxies and unload screens while the manager is still calling them.
class WidgetStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.Shutdown();
        ASSERT_TRUE(mgr.Initialize(&render, &sound, "x", false, "english", false));
        screen = mgr.CreateScreen("hud", nullptr);
        ASSERT_NE(screen, nullptr);
    }
    // Runs before the fixture's members are destroyed, so the manager lets go while the render and
    // sound proxies it was given still exist.
    void TearDown() override { mgr.Shutdown(); }

    UI::ScreenManager& mgr = UI::ScreenManager::i();
    uitest::RecordingRenderProxy render;
    uitest::NullSoundProxy sound;
    UI::Screen* screen = nullptr;
};

TEST_F(WidgetStateTest, RectanglesReadBackAndTellTheirHandlersOfChanges)
{
    UI::WidgetProxy unbound;
    // With no widget behind it a proxy answers with the whole screen. The four numbers are left,
    // right, top and bottom.
    EXPECT_EQ(unbound.GetRect(), (UI::Rect2f{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_FALSE(unbound.BindRectChanged([](const UI::Rect2f&) {}));

    UI::CustomWidget view(screen, "view");
    EXPECT_EQ(view.GetRect(), (UI::Rect2f{0.0f, 1.0f, 0.0f, 1.0f})); // the whole screen until set
    std::vector<UI::Rect2f> changes;
    std::vector<bool> shown;
    ASSERT_TRUE(view.BindRectChanged([&](const UI::Rect2f& r) { changes.push_back(r); }));
    ASSERT_TRUE(view.BindVisibleChanged([&](bool v) { shown.push_back(v); }));

    view.SetRect({0.2f, 0.6f, 0.1f, 0.5f});
    view.SetRect({0.2f, 0.6f, 0.1f, 0.5f}); // the same: nobody told
    // The size is 0.4 by 0.4, so moving the corner to 0, 0.5 puts the right edge at 0.4 and the
    // bottom at 0.9.
    view.SetPosition({0.0f, 0.5f});         // moves, keeps the size
    EXPECT_EQ(view.GetPosition(), (UI::Point2f{0.0f, 0.5f}));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], (UI::Rect2f{0.2f, 0.6f, 0.1f, 0.5f}));
    EXPECT_FLOAT_EQ(changes[1].right, 0.4f);
    EXPECT_FLOAT_EQ(changes[1].bottom, 0.9f);

    view.SetVisible(false);
    // Hiding a hidden widget is no change, so three calls leave two entries in the record.
    view.SetVisible(false);
    view.SetVisible(true);
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));

    // Screen points in the widget's own 0..1 coordinates.
    view.SetRect({0.2f, 0.6f, 0.1f, 0.5f});
    struct Case {
        UI::Point2f in, out;
    };
    // Each result is the distance from the left or top edge divided by the size. In the last case
    // x is (0 - 0.2) / 0.4 = -0.5 and y is (0.7 - 0.1) / 0.4 = 1.5: points outside the widget are
    // not clamped.
    const Case cases[] = {
        {{0.2f, 0.1f}, {0.0f, 0.0f}},
        {{0.6f, 0.5f}, {1.0f, 1.0f}},
        {{0.4f, 0.3f}, {0.5f, 0.5f}},
        {{0.0f, 0.7f}, {-0.5f, 1.5f}},
    };
    for (const Case& c : cases) {
        const UI::Point2f got = view.ConvertToWidgetCoords(c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-6f);
        EXPECT_NEAR(got.y, c.out.y, 1e-6f);
    }
    view.SetRect({0.3f, 0.3f, 0.2f, 0.2f}); // no area: nothing to divide by
    EXPECT_EQ(view.ConvertToWidgetCoords({0.9f, 0.9f}), (UI::Point2f{0.0f, 0.0f}));
}

TEST_F(WidgetStateTest, TexturesAndColoursReadBackPerSlot)
{
    UI::ArtLabel art(screen, "art");
    art.SetTexture("bg");
    art.SetTexture("bg_hover", UI::kTextureHover);
    // The number of slots is one past the last valid index, so this call must leave the other
    // slots as they are.
    art.SetTexture("ignored", UI::kTextureSlots); // out of range
    art.SetTextureColour(1.0f, 0.5f, 0.0f, 0.25f, UI::kTextureHover);
    art.SetTextureColour(0x80FF0000u);
    EXPECT_EQ(art.GetTexture(), "bg");
    EXPECT_EQ(art.GetTexture(UI::kTextureHover), "bg_hover");
    EXPECT_EQ(art.GetTexture(-1), "");
    EXPECT_EQ(art.GetTextureColour(UI::kTextureHover), (UI::TextureColour{1.0f, 0.5f, 0.0f, 0.25f}));
    EXPECT_EQ(art.GetTextureColour().ToARGB(), 0x80FF0000u);
    EXPECT_EQ(art.GetTextureColour(UI::kTextureDisabled), UI::TextureColour{}); // white until set
    // Alpha comes last in the float call but first in the packed value. Parts are rounded: 0.25 *
    // 255 = 63.75 becomes 0x40 and 0.5 * 255 = 127.5 becomes 0x80.
    EXPECT_EQ(art.GetTextureColour(UI::kTextureHover).ToARGB(), 0x40FF8000u);
    // Parts outside 0..1 are clamped when drawn, kept as given.
    art.SetTextureColour(2.0f, -1.0f, 0.0f, 1.0f);
    EXPECT_EQ(art.GetTextureColour().r, 2.0f);
    EXPECT_EQ(art.GetTextureColour().ToARGB(), 0xFFFF0000u);

    UI::TextLabel label(screen, "txt");
    EXPECT_EQ(label.GetTextColour(), 0xFFFFFFFFu);
    label.SetTextColour(0xFF00FF00u);
    EXPECT_EQ(label.GetTextColour(), 0xFF00FF00u);
    label.SetText(LocString(u"Game paused"));
    EXPECT_EQ(label.GetText(), u"Game paused");
}

TEST_F(WidgetStateTest, GroupsHideAndDisableTheirChildrenAndRefuseLoops)
{
    UI::GenericWidget hud(screen, "hudPanel");
    UI::GenericWidget inner;
    UI::Button button;
    ASSERT_TRUE(hud.BindChild(inner, "grpInner"));
    ASSERT_TRUE(inner.BindChild(button, "btnMenu"));
    // The record is the live widget, so the checks below see each change made through the proxies
    // without looking it up again.
    const UI::Widget* record = mgr.FindWidget("hud", "btnMenu");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsUsable());

    hud.SetEnabled(false);
    // Disabling a group leaves its children on show and only stops their use, even for btnMenu,
    // which sits two levels down.
    EXPECT_TRUE(record->IsShown());
    EXPECT_FALSE(record->IsUsable());
    EXPECT_TRUE(button.GetEnabled()); // its own flag is its own
    int clicks = 0;
    button.BindButtonClicked([&clicks](const std::string&) { ++clicks; });
    EXPECT_FALSE(screen->ClickButton("btnMenu")); // a disabled group's button takes no click
    EXPECT_EQ(clicks, 0);
    hud.SetEnabled(true);
    hud.SetVisible(false);
    EXPECT_FALSE(record->IsShown());

    // A group cannot go into a widget it holds, nor into itself.
    UI::GenericWidget again;
    // hudPanel already holds grpInner, so this would close a loop in which each is the other's
    // parent. The refused proxy stays unbound.
    EXPECT_FALSE(inner.BindChild(again, "hudPanel"));
    EXPECT_FALSE(again.IsBound());
    EXPECT_FALSE(hud.BindChild(again, "hudPanel"));
    UI::GenericWidget unbound;
    EXPECT_FALSE(unbound.BindChild(again, "x"));
}

TEST_F(WidgetStateTest, DrawShowsEachShownWidgetInItsOrderThroughTheProxy)
{
    render.Add("bg");
    render.Add("btn_off");
    render.Add("Font_16");
    // This texture is not present yet but can be loaded when asked for. The name btn_on, used
    // further down, is neither added nor loadable.
    render.loadable.insert("btn_hover");

    UI::ArtLabel art(screen, "art");
    art.SetRect({0.0f, 1.0f, 0.8f, 1.0f});
    art.SetTexture("bg");
    art.SetTextureColour(0x80FFFFFFu);
    UI::ArtLabel fill(screen, "fill");
    fill.SetRectangleFill(0x00FF0000u); // no alpha: no fill
    // The fill belongs to the disabled slot, so it shows only because this widget is disabled
    // before the draw.
    fill.SetRectangleFill(0xFF0000FFu, UI::kTextureDisabled);
    EXPECT_EQ(fill.GetRectangleFill(UI::kTextureDisabled), 0xFF0000FFu);
    EXPECT_EQ(fill.GetRectangleFill(UI::kTextureSlots), 0u);
    UI::TextLabel label(screen, "txtStatus");
    label.SetRect({0.1f, 0.9f, 0.4f, 0.5f});
    label.SetText(u"Paused");
    label.SetTextColour(0xFFFF0000u);
    screen->FindWidget("txtStatus")->fontName = "Font_16";
    UI::CustomWidget view(screen, "view");
    view.SetRect({0.0f, 1.0f, 0.0f, 0.8f});
    // The handler writes into the same record as the render proxy, which shows at what point of
    // the draw the custom widget gets its turn.
    view.BindRender([this] { render.calls.push_back("view"); });
    UI::GenericWidget group(screen, "grp");
    UI::TextLabel hiddenChild;
    group.BindChild(hiddenChild, "txtHidden");
    hiddenChild.SetText(u"never");
    group.SetVisible(false);
    UI::Button button(screen, "btn");
    button.SetRect({0.8f, 0.9f, 0.85f, 0.95f});
    button.SetTexture("btn_on");
    button.SetHoverTexture("btn_hover");
    button.SetTexture("btn_off", UI::kTextureDisabled);
    button.SetText(u"Go");
    button.SetEnabled(false);
    fill.SetEnabled(false);
    // This screen is never activated, so its text must be missing from the recorded calls.
    UI::TextLabel idle(mgr.CreateScreen("idle", nullptr), "txt");
    idle.SetText(u"inactive screen");

    mgr.ActivateScreen("hud");
    // The update carries out the pending activation; without it the draw would have no active
    // screen to show.
    mgr.Update(0.0f);
    mgr.Draw();
    // Widgets are drawn in the order they were made. A quad with no name after the colon is a
    // plain fill, and a button draws its texture before its text.
    EXPECT_EQ(render.calls, (std::vector<std::string>{"begin", "quad:bg", "quad:", "text:Paused", "view",
                                                      "quad:btn_off", "text:Go", "end"}));
    ASSERT_EQ(render.quads.size(), 3u);
    EXPECT_EQ(render.quads[0].rect, (UI::Rect2f{0.0f, 1.0f, 0.8f, 1.0f}));
    EXPECT_EQ(render.quads[0].colour, 0x80FFFFFFu);
    EXPECT_EQ(render.quads[1].colour, 0xFF0000FFu); // the disabled slot's fill, no texture
    ASSERT_EQ(render.texts.size(), 2u);
    EXPECT_EQ(render.texts[0].rect, (UI::Rect2f{0.1f, 0.9f, 0.4f, 0.5f}));
    EXPECT_EQ(render.texts[0].colour, 0xFFFF0000u);
    EXPECT_EQ(render.texts[0].typeface, "Font_16");

    // Enabled and under the pointer: the hover texture, loaded on first use;
    // the normal one cannot be loaded and is not drawn in its place.
    button.SetEnabled(true);
    ASSERT_TRUE(mgr.HoverWidget("hud", "btn"));
    render.calls.clear();
    mgr.Draw();
    EXPECT_EQ(render.calls, (std::vector<std::string>{"begin", "quad:bg", "quad:", "text:Paused", "view",
                                                      "quad:btn_hover", "text:Go", "end"}));
    EXPECT_EQ(render.loads, (std::vector<std::string>{"btn_hover"}));
    // Moves the pointer to 0.1, 0.1, outside the button's rectangle, so the button goes back from
    // its hover texture to its normal one.
    mgr.HandleInput([] {
        Plat::InputEvent away;
        away.x = 0.1f;
        away.y = 0.1f;
        return away;
    }());
    render.calls.clear();
    mgr.Draw();
    EXPECT_EQ(render.calls,
              (std::vector<std::string>{"begin", "quad:bg", "quad:", "text:Paused", "view", "text:Go", "end"}));
}

TEST_F(WidgetStateTest, TheOverlaySlotDrawsOverTheShownSlotAndAColourAloneIsASwatch)
{
    render.Add("frame");
    render.Add("badge");
    UI::ArtLabel swatch(screen, "swatch");
    swatch.SetRect({0.0f, 0.1f, 0.0f, 0.1f});
    swatch.SetRectangleFill(0xFF202020u);
    UI::ArtLabel plain(screen, "plain");
    plain.SetRect({0.2f, 0.3f, 0.0f, 0.1f});
    plain.SetTexture("frame");
    UI::ArtLabel badge(screen, "badge");
    badge.SetRect({0.4f, 0.5f, 0.0f, 0.1f});
    badge.SetTexture("frame");
    // The overlay does not replace the normal slot: the frame is drawn first and the badge on top,
    // so this widget gives two quads.
    badge.SetTexture("badge", UI::kTextureOverlay);
    badge.SetTextureColour(0xFF00FF00u, UI::kTextureOverlay);

    mgr.ActivateScreen("hud");
    mgr.Update(0.0f);
    mgr.Draw();
    EXPECT_EQ(render.calls,
              (std::vector<std::string>{"begin", "quad:", "quad:frame", "quad:frame", "quad:badge", "end"}))
        << "no colour yet: the swatch shows its fill alone";

    // No texture is set in this slot, only a colour, and that is enough for a second quad over the
    // fill. White is also what an unset slot reads back as, so having been set must count apart
    // from the value.
    swatch.SetTextureColour(0xFFFFFFFFu, UI::kTextureOverlay); // white is a colour too
    render.calls.clear();
    // The quads are cleared along with the calls, as the indices below count from the start of
    // this draw.
    render.quads.clear();
    mgr.Draw();
    EXPECT_EQ(render.calls,
              (std::vector<std::string>{"begin", "quad:", "quad:", "quad:frame", "quad:frame", "quad:badge", "end"}));
    ASSERT_EQ(render.quads.size(), 5u);
    // Quad 0 is the swatch's fill, 1 its colour, 2 the plain frame, 3 the badge's frame and 4 the
    // overlay.
    EXPECT_EQ(render.quads[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(render.quads[4].colour, 0xFF00FF00u) << "the overlay's texture in its colour";
}

TEST_F(WidgetStateTest, WidgetsAreFoundByScreenAndNameForTestsAndInputFiles)
{
    UI::Button button(screen, "btnOk");
    button.SetRect({0.2f, 0.4f, 0.6f, 1.0f});
    button.SetCustomData(7);
    EXPECT_EQ(mgr.FindWidget("hud", "btnOk")->customData, 7);
    EXPECT_EQ(mgr.FindWidget("hud", "missing"), nullptr);
    EXPECT_EQ(mgr.FindWidget("missing", "btnOk"), nullptr);
    ASSERT_TRUE(mgr.GetWidgetCentre("hud", "btnOk").has_value());
    // The centre is halfway between the edges: (0.2 + 0.4) / 2 = 0.3 across and (0.6 + 1.0) / 2 =
    // 0.8 down.
    EXPECT_FLOAT_EQ(mgr.GetWidgetCentre("hud", "btnOk")->x, 0.3f);
    EXPECT_FLOAT_EQ(mgr.GetWidgetCentre("hud", "btnOk")->y, 0.8f);
    EXPECT_EQ(mgr.GetWidgetRect("hud", "btnOk"), (UI::Rect2f{0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_FALSE(mgr.GetWidgetCentre("hud", "missing").has_value());
    EXPECT_FALSE(mgr.HoverWidget("hud", "btnOk")); // its screen is not active

    // Screens made by name; a new one renamed is found by its new name only.
    EXPECT_EQ(mgr.LoadScreen("hud"), screen);
    // This look-up never makes a screen, so it gives null until LoadScreen has made one by that
    // name. LoadScreen itself hands back a screen that already exists.
    EXPECT_EQ(mgr.LoadExistingScreen("later"), nullptr);
    UI::Screen* later = mgr.LoadScreen("later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(mgr.LoadExistingScreen("later"), later);
    UI::Screen* fresh = mgr.LoadNewScreen();
    ASSERT_NE(fresh, nullptr);
    // Kept as a copy, because the old name is needed after the rename to show that nothing is
    // found under it.
    const std::string placeholder = fresh->GetName();
    mgr.ActivateScreen(placeholder.c_str());
    ASSERT_TRUE(fresh->SetName("PauseDialog"));
    EXPECT_EQ(mgr.FindScreen("PauseDialog"), fresh);
    EXPECT_EQ(mgr.FindScreen(placeholder.c_str()), nullptr);
    mgr.Flush(); // the activation asked under the old name follows it
    EXPECT_TRUE(mgr.IsScreenActive("PauseDialog"));
    EXPECT_FALSE(fresh->SetName("hud")); // taken
    EXPECT_EQ(fresh->GetName(), "PauseDialog");
}

TEST_F(WidgetStateTest, HandlersThatTakeTheirWidgetOrScreenAwayEndTheRound)
{
    // A click handler that destroys another proxy of the same button: the
    // other's handler does not run.
    int clicks = 0;
    // Held by pointer so that the first proxy's handler can destroy it during the click. Both
    // proxies are bound to the one button.
    auto second = std::make_unique<UI::Button>(screen, "btnQuit");
    UI::Button first(screen, "btnQuit");
    first.BindButtonClicked([&](const std::string&) {
        ++clicks;
        second.reset();
    });
    // Bound after the first proxy's handler and so due to run after it; if it still ran, the count
    // would be 2.
    second->BindButtonClicked([&](const std::string&) { ++clicks; });
    EXPECT_TRUE(screen->ClickButton("btnQuit"));
    EXPECT_EQ(clicks, 1);

    // A click handler that unloads the screen: the handler after it neither
    // runs nor reads the gone button's name.
    UI::Button quit(screen, "btnLeave");
    std::vector<std::string> names;
    quit.BindButtonClicked([&](const std::string& name) {
        names.push_back(name);
        mgr.UnloadScreen("hud");
    });
    UI::Button after(screen, "btnLeave");
    after.BindButtonClicked([&](const std::string& name) { names.push_back(name); });
    // The handler unloads the fixture's screen during this call, so the screen pointer is not used
    // again in this test.
    EXPECT_TRUE(screen->ClickButton("btnLeave"));
    EXPECT_EQ(names, (std::vector<std::string>{"btnLeave"}));
    EXPECT_FALSE(quit.IsBound());

    // A screen whose own update unloads it: its widgets are not updated
    // after, and it is gone once the frame's update returns.
    UI::Screen* dialog = mgr.CreateScreen("dialog", nullptr);
    std::vector<std::string> updates;
    dialog->BindUpdate([&](UI::Screen*, float, bool, bool) {
        updates.push_back("screen");
        mgr.UnloadScreen("dialog");
    });
    UI::WidgetProxy row(dialog, "row");
    row.BindUpdate([&](float) { updates.push_back("row"); });
    // No flush is needed here: the update below first makes the screen active and then runs its
    // handler in the same call.
    mgr.ActivateScreen("dialog");
    mgr.Update(0.1f);
    EXPECT_EQ(updates, (std::vector<std::string>{"screen"}));
    EXPECT_EQ(mgr.FindScreen("dialog"), nullptr);
    EXPECT_FALSE(row.IsBound());
}

} // namespace
