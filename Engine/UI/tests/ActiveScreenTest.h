#pragma once
// A fixture of the widget tests: the library initialised over a recording
// render proxy with one screen "s" made and active, whose widgets a test
// makes and places; and a comparison of rectangles within float rounding.
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/tests/RecordingRenderProxy.h"

#include <gtest/gtest.h>

namespace uitest {

inline void ExpectRectNear(const UI::Rect2f& got, const UI::Rect2f& want)
{
    EXPECT_NEAR(got.left, want.left, 1e-6f);
    EXPECT_NEAR(got.right, want.right, 1e-6f);
    EXPECT_NEAR(got.top, want.top, 1e-6f);
    EXPECT_NEAR(got.bottom, want.bottom, 1e-6f);
}

class ActiveScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.Shutdown();
        ASSERT_TRUE(mgr.Initialize(&render, &sound, "x", false, "english", false));
        screen = mgr.CreateScreen("s", nullptr);
        ASSERT_NE(screen, nullptr);
        mgr.ActivateScreen("s");
        mgr.Flush();
    }
    void TearDown() override { mgr.Shutdown(); }

    RecordingRenderProxy render;
    NullSoundProxy sound;
    UI::ScreenManager& mgr = UI::ScreenManager::i();
    UI::Screen* screen = nullptr;
};

} // namespace uitest
