// The two widgets of the forms: the options slider (snapping, dragging with
// a mouse button held, the thumb's place when attached) and the art label
// that cycles through textures on the running clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/AnimatedArtLabel.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/OptionSlider.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

namespace {

UI::ScreenManager& Screens()
{
    return UI::ScreenManager::i();
}

// The track runs from 0.2 to 0.6 across the screen, so a value v puts the thumb's centre at 0.2 +
// 0.4 * v. The tests send events directly to the track, while the held mouse button is kept by
// Plat::Input, which therefore has to be set up first.
class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat::Input::Setup(false, 0);
        UI::Screen* screen = LoadOrCreateScreen("Opts");
        UI::CustomWidget track(screen, "trkVolume");
        track.SetRect({0.2f, 0.6f, 0.5f, 0.55f});
        UI::ArtLabel thumb(screen, "thmVolume");
        // Rectangles are given as left, right, top, bottom. The centre starts at 0.01, outside the
        // track, so a thumb that was never placed shows up in the checks.
        thumb.SetRect({0.0f, 0.02f, 0.49f, 0.56f});
    }
    void TearDown() override
    {
        Plat::Input::Shutdown();
        Screens().UnloadAllScreens();
    }
    static float ThumbCentre() { return Screens().GetWidgetRect("Opts", "thmVolume")->CentreX(); }
    // The event passes through the input queue so that Plat::Input learns the button's state.
    // Draining the queue afterwards leaves nothing behind for a later call.
    static void HoldMouse(int32_t key, bool down)
    {
        Plat::InputEvent event;
        event.kind = down ? Plat::InputEventKind::Press : Plat::InputEventKind::Release;
        event.key = key;
        Plat::Input::PushEvent(event);
        Plat::Input::Poll();
        Plat::InputEvent out;
        while (Plat::Input::PopEvent(out)) {}
    }
    // x is a place on the screen, not a slider value; y stays at 0.52, inside the track's height.
    // The result tells whether the widget took the event.
    static bool Drag(float x, int32_t kind = Plat::InputEventKind::PointerMove)
    {
        Plat::InputEvent event;
        event.kind = kind;
        event.key = kind == Plat::InputEventKind::Press ? Plat::InputKey::MouseLeft : Plat::InputKey::PointerMove;
        event.x = x;
        event.y = 0.52f;
        return Screens().FindScreen("Opts")->SendWidgetEvent("trkVolume", event);
    }
};

TEST_F(SliderTest, AttachingPlacesTheThumbForTheValueAcrossTheTrack)
{
    OptionSlider slider;
    slider.SetValue(0.5f);
    ASSERT_TRUE(slider.Bind("Opts", "trkVolume", "thmVolume"));
    // Half of the track is 0.2 + 0.5 * 0.4 = 0.4; the full value below lands on the right end,
    // 0.6.
    EXPECT_NEAR(ThumbCentre(), 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(Screens().GetWidgetRect("Opts", "thmVolume")->top, 0.49f) << "the vertical place is kept";
    slider.SetValue(1.0f);
    EXPECT_NEAR(ThumbCentre(), 0.6f, 1e-5f);
    EXPECT_FALSE(OptionSlider().Bind("NoSuchScreen", "trkVolume", "thmVolume"));
}

// An options row's slider lives in a custom list's row: it binds to that
// row's track and thumb and drags as any slider.
TEST_F(SliderTest, ASliderInAListRowBindsToThatRowsTrackAndThumb)
{
    UI::Screen* screen = Screens().FindScreen("Opts");
    ASSERT_EQ(UI::BuildScreenFromText(*screen,
                                      "screen = { widgets = { { name = 'lstRows', kind = 'customlist', "
                                      "rect = { 0.0, 1.0, 0.0, 0.5 }, row_height = 0.1, rows = { row = { "
                                      "{ name = 'trk', kind = 'custom', rect = { 0.5, 0.9, 0.0, 1.0 } }, "
                                      "{ name = 'thm', kind = 'art', rect = { 0.0, 0.02, 0.0, 1.0 } } } } } } }",
                                      "rows.lua"),
              1u);
    UI::CustomListBox list(screen, "lstRows");
    list.AddItem("row", false);
    // AddItem returns the new row's index. The test uses the second row, so a slider bound to the
    // first by mistake would leave this row's thumb unplaced.
    ASSERT_EQ(list.AddItem("row", false), 1);
    UI::CustomListBoxItemOld row(screen, "lstRows", 1);
    OptionSlider slider;
    slider.SetValue(0.5f);
    ASSERT_TRUE(slider.BindSubItem(row, "trk", "thm"));
    // Widgets in a row are found under a name made from the list, the row index and the item,
    // since each row repeats the plain names "trk" and "thm".
    const std::string track = UI::CustomListBox::SubItemName("lstRows", 1, "trk");
    const std::string thumb = UI::CustomListBox::SubItemName("lstRows", 1, "thm");
    // Read back from the screen, so the expected centre follows from where the list really put the
    // row.
    const UI::Rect2f trackRect = *Screens().GetWidgetRect("Opts", track.c_str());
    EXPECT_NEAR(Screens().GetWidgetRect("Opts", thumb.c_str())->CentreX(),
                trackRect.left + 0.5f * (trackRect.right - trackRect.left), 1e-5f);
    // Without a thumb name the binding fails.
    EXPECT_FALSE(OptionSlider().BindSubItem(row, "trk", nullptr));
}

TEST_F(SliderTest, DraggedValuesSnapBeyondTheThresholdsAndCallBackOnChange)
{
    OptionSlider slider;
    ASSERT_TRUE(slider.Bind("Opts", "trkVolume", "thmVolume"));
    slider.SetThresholds(0.05f, 0.95f);
    std::vector<float> heard;
    // The tag lets one callback serve several sliders. It is set after the callback but before the
    // first drag, so each call sees 3.
    slider.SetCallback([&heard](OptionSlider& s, float v) {
        EXPECT_EQ(s.GetTag(), 3);
        heard.push_back(v);
    });
    slider.SetTag(3);
    HoldMouse(Plat::InputKey::MouseLeft, true);
    struct Case {
        float value; // across the track
        float stored;
    };
    // 0.03 lies below the lower threshold and becomes 0, 0.97 lies above the upper one and becomes
    // 1, and places beyond the track's ends stop at 0 or 1. For 0.03 the pointer is at 0.2 + 0.03
    // * 0.4 = 0.212, yet the thumb goes to 0.2, following the stored value and not the pointer.
    const Case kCases[] = {
        {0.5f, 0.5f}, {0.03f, 0.0f}, {0.97f, 1.0f}, {0.25f, 0.25f}, {-0.5f, 0.0f}, {1.5f, 1.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        heard.clear();
        // Taken before the drag, because a callback is due only if the stored value, after
        // snapping, differs from it.
        const float before = slider.GetValue();
        EXPECT_TRUE(Drag(0.2f + c.value * 0.4f));
        EXPECT_NEAR(slider.GetValue(), c.stored, 1e-5f);
        EXPECT_NEAR(ThumbCentre(), 0.2f + c.stored * 0.4f, 1e-5f);
        EXPECT_EQ(heard.size(), slider.GetValue() != before ? 1u : 0u);
    }
    heard.clear();
    Drag(0.6f); // 1 again: no change, no call
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(Drag(0.4f, Plat::InputEventKind::Press)) << "a press on the track sets the value too";
    EXPECT_NEAR(slider.GetValue(), 0.5f, 1e-5f);

    // A value equal to a threshold stays.
    for (const float edge : {0.05f, 0.95f}) {
        slider.SetValue(edge);
        EXPECT_EQ(slider.GetValue(), edge);
    }
    // NaN compares false with every number, so a plain pair of less-than and greater-than tests
    // would let it through; it has to come out as 0.
    slider.SetValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(slider.GetValue(), 0.0f);
    slider.SetValue(0.03f);
    EXPECT_EQ(slider.GetValue(), 0.0f) << "set, not dragged: snapped alike";

    // Without a mouse button held, or another kind of event, it does nothing.
    HoldMouse(Plat::InputKey::MouseLeft, false);
    EXPECT_FALSE(Drag(0.4f));
    // Any drag needs a held button, but the right one serves as well as the left. The wheel event
    // is refused even with the button down.
    HoldMouse(Plat::InputKey::MouseRight, true);
    EXPECT_FALSE(Drag(0.4f, Plat::InputEventKind::Wheel));
    EXPECT_TRUE(Drag(0.4f));
    EXPECT_NEAR(slider.GetValue(), 0.5f, 1e-5f);
}

TEST(AnimatedArtLabelTest, FramesChangeOncePerIntervalOnTheRunningClock)
{
    uint64_t nanoseconds = 0;
    // The clock reads a local variable by reference, so the default clock must be put back before
    // this test returns.
    Plat::Time::SetClock([&nanoseconds] { return nanoseconds; });
    LoadOrCreateScreen("Anim");
    ActivateScreenByName("Anim", 0);
    // Moves the clock to an absolute time and runs one update. The update's own step stays 0.016 s
    // however far the clock jumps, so the frame changes can only come from the clock. The times
    // must keep rising through both blocks.
    const auto at = [&nanoseconds](double seconds) {
        nanoseconds = static_cast<uint64_t>(seconds * 1e9);
        Screens().Update(0.016f);
    };
    const auto texture = [](int32_t slot) {
        return Screens().FindWidget("Anim", "artSpinner")->textures[static_cast<size_t>(slot)];
    };
    {
        // One frame: the same texture is set again once per interval (shown
        // here by clearing it in between).
        AnimatedArtLabel label("Anim", "artSpinner");
        at(5.0); // no frames: nothing
        label.AddFrame("spin0");
        EXPECT_FLOAT_EQ(label.GetDuration(), 1.0f);
        EXPECT_EQ(label.GetFrameCount(), 1);
        const struct {
            double time;
            bool set;
        } kSteps[] = {{5.5, true}, {6.0, false}, {6.4, false}, {6.6, true}, {7.5, false}, {7.61, true}};
        // The interval counts from the last change, not from a fixed grid. After 5.5 the texture
        // is due at 6.5 and is set at 6.6; 7.5 is then only 0.9 s later and does nothing, while
        // 7.61 is 1.01 s later and sets it.
        for (const auto& step : kSteps) {
            SCOPED_TRACE(step.time);
            label.SetTexture("");
            at(step.time);
            EXPECT_EQ(texture(UI::kTextureNormal), step.set ? "spin0" : "");
        }
    }
    {
        // Three frames over 1.5 s in slot 1: one every 0.5 s, from the second.
        AnimatedArtLabel label("Anim", "artSpinner");
        label.SetTextureSlot(1);
        label.SetDuration(1.5f);
        for (const char* frame : {"a", "b", "c"}) label.AddFrame(frame);
        const struct {
            double time;
            const char* shown;
        } kSteps[] = {{8.0, "b"}, {8.3, "b"}, {8.6, "c"}, {9.2, "a"}, {9.8, "b"}};
        // The duration covers the whole cycle, so three frames in 1.5 s last 0.5 s each. From "b"
        // at 8.0, 0.3 s is too short; 8.6, 9.2 and 9.8 each come 0.6 s after the last change and
        // move on by one frame, wrapping from "c" to "a".
        for (const auto& step : kSteps) {
            SCOPED_TRACE(step.time);
            at(step.time);
            EXPECT_EQ(texture(1), step.shown);
        }
    }
    Plat::Time::SetClock({});
    Screens().UnloadAllScreens();
}

} // namespace
