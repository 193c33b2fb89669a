// Which box GetMessageBox finds: the menu front end's table entry, even
// while a game runs; else the running game's in-game box; else none, where
// showing a box only traces.
#include "Src/FrontEnd/UIMessageBox.h"

#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/tests/NullGameUI.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameObj/tests/RunningGameRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// An application whose front end the test chooses.
class FrontEndApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    FrontEnd* frontEnd = nullptr;
};

// An in-game UI with its own box.
class BoxGameUI final : public NullGameUI {
public:
    UIMessageBox* GetMessageBox() const override { return box.get(); }
    std::unique_ptr<UIMessageBox> box = std::make_unique<UIMessageBox>();
};

TEST(MessageBoxAccess, TheFrontEndsBoxComesFirstThenTheGamesThenNone)
{
    FrontEndApp app;
    runninggame::Rig rig;
    ApplicationServices::Register(&app); // in the rig's place
    BoxGameUI* gameUI = nullptr;
    GameUIHolder::SetFactory([&gameUI](std::function<void()>) {
        auto holder = std::make_unique<BoxGameUI>();
        gameUI = holder.get();
        return std::unique_ptr<GameUIHolder>(std::move(holder));
    });
    UIFrontEnd frontEnd;
    {
        db::CaptureSink capture;
        EXPECT_EQ(GetMessageBox(), nullptr);
        ShowMessageBoxLoc(1780, 1781, UIMessageBox::Button_Ok);
        HideMessageBox();
        EXPECT_EQ(capture.Count("FE -- No message box to show (title 1780, message 1781)"), 1u);
    }

    app.runningGame = &rig.game;
    rig.game.StartGame();
    ASSERT_NE(gameUI, nullptr);
    EXPECT_EQ(GetMessageBox(), gameUI->box.get());

    app.frontEnd = &frontEnd;
    EXPECT_EQ(GetMessageBox(), gameUI->box.get()) << "the front end has no box yet";
    frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)] = MakeFrontEndMessageBox();
    UIMessageBox* frontEndBox = frontEnd.GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen);
    ASSERT_NE(frontEndBox, nullptr);
    EXPECT_EQ(GetMessageBox(), frontEndBox);

    // ShowMessageBoxLoc asks without a callback: a click only hides.
    ShowMessageBoxLoc(1780, 1781, UIMessageBox::Button_Yes | UIMessageBox::Button_No);
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.Flush();
    EXPECT_TRUE(frontEndBox->IsShown());
    EXPECT_FALSE(frontEndBox->GetTitle().empty());
    EXPECT_TRUE(screens.FindScreen("MessageBox")->ClickButton("btnYes"));
    screens.Flush();
    EXPECT_FALSE(frontEndBox->IsShown());
    ShowMessageBoxLoc(1780, 1781, UIMessageBox::Button_Ok);
    HideMessageBox();
    screens.Flush();
    EXPECT_FALSE(frontEndBox->IsShown());

    frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)].reset();
    app.runningGame = nullptr;
    ApplicationServices::Register(&rig.app);
    screens.UnloadAllScreens();
}

} // namespace
