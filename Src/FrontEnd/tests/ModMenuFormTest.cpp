// The mod menu over the sample mod and a second mod in the test's folder:
// which mods it lists and selects, and the question before a restart with
// another mod.
#include "Src/FrontEnd/UIFrontEnd/Forms/ModMenuForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/AppInitMod.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

namespace {

// Stands in for the application: a restart request only adds the mod's name to a list, so the test
// keeps running and can compare what was asked for.
class ModMenuApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    void RestartWithMod(const char* modName) override { restarts.emplace_back(modName); }
    // Not owned. The fixture points it at its own front end in SetUp and clears it in TearDown.
    FrontEnd* frontEnd = nullptr;
    std::vector<std::string> restarts;
};

class ModMenu : public ModTest {
protected:
    void SetUp() override
    {
        ModTest::SetUp();
        InstallBundledData();
        MakeFolder("Beta");
        Write("beta.module", ModuleText("Zubr", "Beta", "", "Beta Mod"));
        MakeFolder("Hidden");
        // The trailing 0 marks this mod as not playable, so the list test expects it to be absent
        // although its module file is there.
        Write("hidden.module", ModuleText("Zubr", "Hidden", "", "Hidden Mod", 0));
        // The message box case expects these two texts: 23121 as the question and 23133 as the
        // title. The file has to be written before the folder is loaded on the next line.
        Write("loc/english/t.loc", "23121\tRestart now?\n23133\tChange mod\n");
        ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
        ModInterface::Create("english", {});
        ModDetailLevels levels;
        // Makes zubr the running mod, which the menu should preselect and which should need no
        // restart.
        ASSERT_TRUE(ModInterface::Instance()->InitMod("zubr", levels, false, &BlueprintLoaderCallback));
        app.frontEnd = &frontEnd;
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)] = MakeFrontEndMessageBox();
        form = std::make_unique<ModMenuForm>();
        ASSERT_NE(UI::ScreenManager::i().CreateScreen(ModMenuForm::kScreenName, form.get()), nullptr);
    }
    void TearDown() override
    {
        // The screen manager was given only a raw pointer to the form; the fixture owns it and
        // destroys it here, ahead of unloading the screens.
        form.reset();
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(UIFrontEnd::kMessageBoxScreen)].reset();
        app.frontEnd = nullptr;
        UI::ScreenManager::i().UnloadAllScreens();
        ModTest::TearDown();
    }
    static UI::Screen& Screen() { return *UI::ScreenManager::i().FindScreen(ModMenuForm::kScreenName); }
    static const UI::Widget& List() { return *Screen().FindWidget("lstBoxMods"); }
    // Finds a row by item name, so the tests don't depend on the list's order. Gives -1 for a name
    // that is not listed, which must not be used as an index into the items.
    static int32_t Row(const char* name)
    {
        const auto& items = List().items;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].name == name) return static_cast<int32_t>(i);
        }
        return -1;
    }
    // Gives "-" when nothing is selected, so a failed comparison prints a readable value and the
    // items are not indexed with a negative number.
    static std::string Selected() { return List().selected < 0 ? "-" : List().items[List().selected].name; }
    static void Open() { ActivateScreenByName(ModMenuForm::kScreenName, 0); }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    bool Asked()
    {
        UI::ScreenManager::i().Flush();
        return frontEnd.GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen)->IsShown();
    }
    // A failed ASSERT here returns from this helper only; the calling test goes on to its next
    // line.
    void Answer(const char* button)
    {
        ASSERT_TRUE(Asked());
        ASSERT_TRUE(UI::ScreenManager::i().FindScreen("MessageBox")->ClickButton(button));
        UI::ScreenManager::i().Flush();
    }

    ModMenuApp app;
    UIFrontEnd frontEnd;
    std::unique_ptr<ModMenuForm> form;
};

TEST_F(ModMenu, ListsTheChoosableModsAndSelectsTheRunningOneAtEachOpening)
{
    Open();
    std::vector<std::string> names;
    for (const UI::ListItem& item : List().items) names.push_back(item.name);
    // Sorted because the test checks which mods are listed, not their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"beta", "zubr", "zubr_conquest"}))
        << "a mod that is not playable never shows";
    EXPECT_EQ(List().items[Row("beta")].text, u"Beta Mod");
    EXPECT_EQ(Selected(), "zubr");

    // Selects beta but leaves through Back without activating it, so the next opening must show
    // zubr selected again.
    ASSERT_TRUE(Screen().SelectListItem("lstBoxMods", Row("beta")));
    ASSERT_TRUE(Screen().ClickButton("btnBack"));
    UI::ScreenManager::i().Flush();
    EXPECT_FALSE(Active(ModMenuForm::kScreenName));
    Open();
    EXPECT_EQ(Selected(), "zubr");

    Plat::InputEvent escape;
    escape.kind = Plat::InputEventKind::Press;
    escape.key = Plat::InputKey::Escape;
    EXPECT_TRUE(Screen().NotifyInput(escape));
    UI::ScreenManager::i().Flush();
    EXPECT_FALSE(Active(ModMenuForm::kScreenName));
}

TEST_F(ModMenu, AnotherModRestartsOnlyAfterYes)
{
    struct Case {
        const char* what;
        const char* mod;
        bool doubleClick;
        const char* answer; // null: no question is asked
        std::vector<std::string> restarts;
    };
    const Case cases[] = {
        {"the running mod asks nothing", "zubr", false, nullptr, {}},
        {"the running mod by double click", "zubr", true, nullptr, {}},
        {"No keeps the mod and the menu", "beta", false, "btnNo", {}},
        {"Yes restarts with the chosen mod", "beta", true, "btnYes", {"beta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one app, so the requests of the previous case have to go first.
        app.restarts.clear();
        Open();
        ASSERT_TRUE(Screen().SelectListItem("lstBoxMods", Row(c.mod)));
        if (c.doubleClick) {
            // The double click names its row itself, while the button in the other branch relies
            // on the selection made above.
            ASSERT_TRUE(Screen().ActivateListItem("lstBoxMods", Row(c.mod)));
        } else {
            ASSERT_TRUE(Screen().ClickButton("btnActivate"));
        }
        if (c.answer == nullptr) {
            EXPECT_FALSE(Asked());
        } else {
            UIMessageBox& box = *frontEnd.GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen);
            EXPECT_EQ(box.GetTitle(), u"Change mod");
            EXPECT_EQ(box.GetMessage(), u"Restart now?");
            Answer(c.answer);
        }
        // For beta, "btnNo" leaves the list empty and "btnYes" leaves exactly {"beta"}.
        EXPECT_EQ(app.restarts, c.restarts);
        EXPECT_TRUE(Active(ModMenuForm::kScreenName));
        // Holds even after Yes, because the app only records the request and loads nothing.
        EXPECT_STREQ(ModInterface::Instance()->GetCurrentModInfo()->Name, "zubr");
    }
}

} // namespace
