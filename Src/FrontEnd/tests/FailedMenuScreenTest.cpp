// Menu screens whose files are damaged: the menus still come up, and Escape
// leaves each such screen the way that fits it (the main menu asks the
// quit question, a popup closes, a screen of its own goes back to the main
// menu) instead of leaving the player on a screen that takes no clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Plat/Options.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/FrontEndMode.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

namespace {

class FailedScreenApp : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    FrontEnd* GetFrontEnd() const override { return frontEnd; }

    FrontEnd* frontEnd = nullptr;
    GameInfo info;
};

class FailedMenuScreen : public CampaignFolderTest {
protected:
    void SetUp() override
    {
        CampaignFolderTest::SetUp();
        // Cut off mid-table, as a damaged file would be.
        for (const char* screen : {"MainMenu", "PlayTutorialBox", "SkirmishGameSetup"}) {
            Write(std::string("data/Art/UI/Screens/") + screen + ".lua", "screen = {\n  widgets = {\n    { name = ");
        }
        const char* args[] = {"gravetide"};
        Plat::Options::SetCommandLine(1, args);
        Plat::Options::Setup();
        services.profileConfig = &profile;
        GameInfoServices::Set(&services);
        SetFrontEndMode(FEM_None);
        app.frontEnd = &fe;
        ASSERT_TRUE(fe.Begin(FESM_AfterRestart, nullptr));
        for (int i = 0; i < 5 && fe.GetState() != UIFrontEnd::kMenus; ++i) {
            fe.Update(true, 0.016f);
            UI::ScreenManager::i().Update(0.016f);
        }
        ASSERT_EQ(fe.GetState(), UIFrontEnd::kMenus);
    }
    void TearDown() override
    {
        fe.End(FEER_Quit);
        app.frontEnd = nullptr;
        GameInfoServices::Set(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
        CampaignFolderTest::TearDown();
    }

    FailedScreenApp app;
    FakeServices services;
    LuaConfig profile;
    UIFrontEnd fe;
};

TEST_F(FailedMenuScreen, EscapeLeavesEachKindOfScreenItsOwnWay)
{
    struct Case {
        const char* what;
        std::vector<const char*> shown; // bottom to top; the top one's file is damaged
        std::vector<std::string> activeAfter;
    };
    const Case cases[] = {
        {"the main menu asks the quit question", {"MainMenu"}, {"MainMenu", "QuitPopUp"}},
        {"a popup over the main menu closes", {"MainMenu", "PlayTutorialBox"}, {"MainMenu"}},
        {"a screen of its own goes back to the main menu", {"SkirmishGameSetup"}, {"MainMenu"}},
    };
    UI::ScreenManager& screens = UI::ScreenManager::i();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeactivateAllScreensAndFlush();
        for (const char* name : c.shown) ActivateScreenByName(name, 0);
        ASSERT_EQ(screens.GetActiveScreenNames().size(), c.shown.size());
        ASSERT_NE(screens.GetCurrentScreen()->GetLoadFault(), "");

        Plat::InputEvent escape;
        escape.kind = Plat::InputEventKind::Press;
        escape.key = Plat::InputKey::Escape;
        EXPECT_TRUE(screens.HandleInput(escape));
        screens.Flush();
        EXPECT_EQ(screens.GetActiveScreenNames(), c.activeAfter);
    }
}

} // namespace
