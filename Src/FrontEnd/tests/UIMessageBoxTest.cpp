// The shared message box: its buttons answer once, hiding drops the
// answer, and it comes back after its screen was unloaded.
#include "Src/FrontEnd/UIMessageBox.h"

#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class UIMessageBoxTest : public ::testing::Test {
protected:
    // The screen manager outlives the fixture, so a box left loaded here would still be found by
    // the next test.
    void TearDown() override { UI::ScreenManager::i().UnloadAllScreens(); }
    static UI::Screen* Screen() { return UI::ScreenManager::i().FindScreen(UIMessageBox::kScreenName); }
    // Gives null when the screen is not loaded, so a test can assert on it first.
    static UI::Widget* Widget(const char* name) { return Screen() ? Screen()->FindWidget(name) : nullptr; }

    UIMessageBox m_box;
    std::vector<int32_t> m_answers;
    // Appends each answer to m_answers, so comparing the whole vector checks both which button
    // answered and how often.
    UIMessageBox::Callback Record()
    {
        return [this](int32_t result) { m_answers.push_back(result); };
    }
};

TEST_F(UIMessageBoxTest, AButtonHidesTheBoxAndAnswersOnce)
{
    m_box.SetTitleLoc(1780);
    m_box.SetMessage(u"Leave the game?");
    m_box.Show(Record(), UIMessageBox::Button_Yes | UIMessageBox::Button_No);
    EXPECT_TRUE(m_box.IsShown());
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive(UIMessageBox::kScreenName));
    ASSERT_NE(Widget("txtMessage"), nullptr);
    EXPECT_EQ(Widget("txtMessage")->text, u"Leave the game?");
    EXPECT_TRUE(Widget("btnYes")->visible);
    EXPECT_TRUE(Widget("btnNo")->visible);

    EXPECT_TRUE(Screen()->ClickButton("btnNo"));
    UI::ScreenManager::i().Flush();
    EXPECT_FALSE(m_box.IsShown());
    EXPECT_FALSE(UI::ScreenManager::i().IsScreenActive(UIMessageBox::kScreenName));
    // The hidden screen can still be found and clicked. This late click must add nothing, or
    // m_answers would hold two entries.
    Screen()->ClickButton("btnYes");
    EXPECT_EQ(m_answers, std::vector<int32_t>{UIMessageBox::Result_No});
}

TEST_F(UIMessageBoxTest, HidingOrReplacingDropsTheAnswer)
{
    m_box.Show(Record(), UIMessageBox::Button_Yes);
    EXPECT_FALSE(Widget("btnNo")->visible) << "mask 1 shows Yes only";
    m_box.Hide();
    Screen()->ClickButton("btnYes");
    EXPECT_TRUE(m_answers.empty());

    int replaced = 0;
    m_box.Show([&replaced](int32_t) { ++replaced; }, 3);
    // Shown again before the first question was answered: the one click below must reach this
    // callback and leave `replaced` at 0.
    m_box.Show(Record(), 3);
    Screen()->ClickButton("btnYes");
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(m_answers, std::vector<int32_t>{UIMessageBox::Result_Yes});
}

TEST_F(UIMessageBoxTest, TheBoxComesBackAfterItsScreenWasUnloadedAndMayBeShownFromItsAnswer)
{
    m_box.Show(Record(), 3);
    // The screen goes while the box is still shown, and the box is not told through its own
    // methods. The next Show has to bring the screen back.
    UI::ScreenManager::i().UnloadAllScreens(); // a game ended
    UI::ScreenManager::i().Flush();
    m_box.Show(
        [this](int32_t result) {
            m_answers.push_back(result);
            // Shows the box from inside its own answer. If the box hid itself after calling back,
            // this second question would vanish and the IsShown check below would fail.
            m_box.Show(Record(), 3); // a second question
        },
        3);
    ASSERT_NE(Screen(), nullptr);
    Screen()->ClickButton("btnYes");
    EXPECT_TRUE(m_box.IsShown());
    Screen()->ClickButton("btnNo");
    EXPECT_EQ(m_answers, (std::vector<int32_t>{UIMessageBox::Result_Yes, UIMessageBox::Result_No}));
}

} // namespace
