// An input file replayed through the platform's input queue into the real
// screen manager presses a screen's button and types into its edit box, as
// a player at the keyboard and mouse would.
#include "Engine/UI/UI.h"

#include "Engine/Plat/Input.h"
#include "Engine/Plat/InputReplay.h"
#include "Engine/Plat/Window.h"
#include "Engine/UI/tests/RecordingRenderProxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(ReplayedInput, AFilesClickPressesTheButtonItNamesAndItsTypingFillsTheEditBox)
{
    ASSERT_TRUE(Plat::Window::Setup(nullptr, "replay"));
    ASSERT_TRUE(Plat::Input::Setup(false, 0));
    uitest::RecordingRenderProxy render;
    uitest::NullSoundProxy sound;
    UI::ScreenManager& mgr = UI::ScreenManager::i();
    mgr.Shutdown();
    ASSERT_TRUE(mgr.Initialize(&render, &sound, "x", false, "english", false));
    UI::Screen* screen = mgr.CreateScreen("QuitPopup", nullptr);
    UI::Button yes(screen, "btnYes");
    yes.SetRect({0.6f, 0.8f, 0.6f, 0.7f});
    std::vector<std::string> clicked;
    yes.BindButtonClicked([&](const std::string& name) { clicked.push_back(name); });
    UI::EditText edit(screen, "editName");
    edit.SetRect({0.1f, 0.5f, 0.1f, 0.2f});
    mgr.ActivateScreen("QuitPopup");
    mgr.Flush();

    Plat::InputReplay replay;
    std::vector<std::string> errors;
    ASSERT_TRUE(replay.Parse("0 click left @QuitPopup/btnYes\n"
                             "2 type Hi, you!\n"
                             "3 click left @QuitPopup/btnYes\n",
                             errors));
    replay.SetTargetResolver([&](const std::string& s, const std::string& w) -> std::optional<Plat::CursorPos> {
        const std::optional<UI::Point2f> at = mgr.GetWidgetCentre(s.c_str(), w.c_str());
        if (!at) return std::nullopt;
        return Plat::CursorPos{at->x, at->y};
    });
    for (int64_t frame = 0; frame < 5; ++frame) {
        if (frame == 1) edit.StartCapturing(); // the box holds the keyboard from here
        replay.Feed(frame, 0.0);
        Plat::Input::Poll();
        mgr.DoInput();
        mgr.Update(1.0f / 30.0f);
    }
    EXPECT_TRUE(replay.IsFinished());
    // The second click came while the box captured: the pointer still works.
    EXPECT_EQ(clicked, (std::vector<std::string>{"btnYes", "btnYes"}));
    EXPECT_EQ(edit.GetText(), u"Hi, you!");

    mgr.Shutdown();
    Plat::Input::Shutdown();
    Plat::Window::Shutdown();
}

} // namespace
