// The shared question box: the keyboard's answers for every button mask,
// clicks with and without a callback, a box shown again from its own
// callback, replaced questions and a screen that was unloaded meanwhile.
#include "Src/GameObj/GUI/UIMessageBox.h"

#include "Engine/Plat/Input.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The box is made with the fixture, so each test starts with one that has not been shown. Answers
// arrive in a list, which shows a missing or doubled answer as well as a wrong one.
class UIMessageBoxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The box goes while its screen may still be loaded, and before the answer list that its
        // stored callback writes to.
        m_box.reset();
        UI::ScreenManager::i().UnloadAllScreens();
    }
    static UI::ScreenManager& Screens() { return UI::ScreenManager::i(); }
    // Looked up by name on each call, since tests unload and reload the screen; null when there is
    // none.
    static UI::Screen* Screen() { return Screens().FindScreen("MessageBox"); }
    UIMessageBox::Callback Record()
    {
        return [this](int32_t result) { m_answers.push_back(result); };
    }
    // Made by hand and passed straight to the screen manager, so no platform input is needed. A
    // state of 0 stands for a press that the box must ignore.
    static Plat::InputEvent Key(int32_t key, int32_t state = 1)
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.state = state;
        event.key = key;
        return event;
    }

    std::unique_ptr<UIMessageBox> m_box = std::make_unique<UIMessageBox>();
    std::vector<int32_t> m_answers;
};

TEST_F(UIMessageBoxTest, EnterAndEscapeAnswerWithTheButtonsOfTheMask)
{
    // Enter: Ok, else Yes; Escape: Cancel, else No; 0: not used.
    struct Case {
        int32_t mask, enter, escape;
    };
    // The bits are Yes 1, No 2, Ok 4 and Cancel 8, and the answer is the bit of the button. Mask 7
    // has Yes, No and Ok: Enter gives Ok, 4, and Escape gives No, 2, as there is no Cancel.
    const Case kCases[] = {
        {0, 0, 0}, {1, 1, 0}, {2, 0, 2},  {3, 1, 2},  {4, 4, 0},  {5, 4, 0},  {6, 4, 2},  {7, 4, 2},
        {8, 0, 8}, {9, 1, 8}, {10, 0, 8}, {11, 1, 8}, {12, 4, 8}, {13, 4, 8}, {14, 4, 8}, {15, 4, 8},
    };
    struct Press {
        const char* what;
        Plat::InputEvent event;
        // Points to the column of the case that holds the expected answer, so one loop serves both
        // keys and the presses that must do nothing.
        int32_t Case::*expected; // null: never used
    };
    const Press kPresses[] = {
        {"enter", Key(13), &Case::enter},         {"escape", Key(27), &Case::escape},
        {"another key", Key('A'), nullptr},       {"enter, state 0", Key(13, 0), nullptr},
        {"escape, state 0", Key(27, 0), nullptr},
    };
    for (const Case& c : kCases) {
        for (const Press& p : kPresses) {
            SCOPED_TRACE(testing::Message() << "mask " << c.mask << ", " << p.what);
            m_answers.clear();
            m_box->Show(Record(), c.mask);
            Screens().Flush();
            ASSERT_TRUE(m_box->IsShown());
            const int32_t expected = p.expected != nullptr ? c.*p.expected : 0;
            // A key without a matching button must be reported as not used, leave the box open and
            // give no answer.
            EXPECT_EQ(Screens().HandleInput(p.event), expected != 0);
            Screens().Flush();
            EXPECT_EQ(m_box->IsShown(), expected == 0);
            EXPECT_EQ(m_answers, expected != 0 ? std::vector<int32_t>{expected} : std::vector<int32_t>{});
            // Closes the box where the key did not, so that the next round begins with a hidden
            // one.
            m_box->Hide();
            Screens().Flush();
        }
    }
}

TEST_F(UIMessageBoxTest, ShowingWithButtonsWaitsForTheFlushAndWithoutThemShowsAtOnce)
{
    m_box->SetTitle(u"Title");
    m_box->SetMessageLoc(1781);
    m_box->Show(Record(), UIMessageBox::Button_Ok);
    EXPECT_FALSE(m_box->IsShown());
    Screens().Flush();
    EXPECT_TRUE(m_box->IsShown());
    EXPECT_EQ(Screens().FindWidget("MessageBox", "lblTitle")->text, u"Title");
    // The text comes from a localisation number, so the label is compared with the box's own
    // message, which must not be empty, and not with fixed words.
    EXPECT_EQ(Screens().FindWidget("MessageBox", "lblMsg")->text, m_box->GetMessage());
    EXPECT_FALSE(m_box->GetMessage().empty());
    for (const auto& [name, shown] : {std::pair{"btnYes", false}, std::pair{"btnNo", false}, std::pair{"btnOk", true},
                                      std::pair{"btnCancel", false}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Screens().FindWidget("MessageBox", name)->visible, shown);
    }
    m_box->Hide();
    Screens().Flush();
    // No flush follows: with an empty mask the box must be shown as soon as the call returns.
    m_box->ShowButtons(0);
    EXPECT_TRUE(m_box->IsShown());
}

TEST_F(UIMessageBoxTest, AClickAnswersOnceThenHidesAndWithoutACallbackOnlyHides)
{
    m_box->Show(Record(), UIMessageBox::Button_Yes | UIMessageBox::Button_No);
    Screens().Flush();
    EXPECT_FALSE(Screen()->ClickButton("btnOk")) << "a hidden button";
    EXPECT_TRUE(Screen()->ClickButton("btnNo"));
    Screens().Flush();
    EXPECT_FALSE(m_box->IsShown());
    // A second click on the closed box must add nothing, so the list below still holds one answer.
    Screen()->ClickButton("btnNo");
    EXPECT_EQ(m_answers, std::vector<int32_t>{UIMessageBox::Result_No});

    // ShowButtons drops a stored callback.
    m_answers.clear();
    m_box->Show(Record(), UIMessageBox::Button_Cancel);
    m_box->ShowButtons(UIMessageBox::Button_Cancel);
    Screens().Flush();
    EXPECT_TRUE(Screen()->ClickButton("btnCancel"));
    Screens().Flush();
    EXPECT_FALSE(m_box->IsShown());
    EXPECT_TRUE(m_answers.empty());
}

TEST_F(UIMessageBoxTest, ANewQuestionDropsTheOldOneAndOneAskedFromItsOwnAnswerIsHidden)
{
    // The replaced callback adds 100 and the nested one below adds 200, so an answer from the
    // wrong question would be seen in the list.
    m_box->Show([this](int32_t r) { m_answers.push_back(100 + r); }, UIMessageBox::Button_Yes);
    m_box->Show(Record(), UIMessageBox::Button_Yes);
    Screens().Flush();
    Screen()->ClickButton("btnYes");
    EXPECT_EQ(m_answers, std::vector<int32_t>{UIMessageBox::Result_Yes});

    // The hide comes after the callback: the second question closes with it
    // and its callback is gone.
    m_answers.clear();
    m_box->Show(
        [this](int32_t r) {
            m_answers.push_back(r);
            m_box->Show([this](int32_t again) { m_answers.push_back(200 + again); }, UIMessageBox::Button_Ok);
        },
        UIMessageBox::Button_Yes);
    Screens().Flush();
    Screen()->ClickButton("btnYes");
    Screens().Flush();
    EXPECT_FALSE(m_box->IsShown());
    // The button belongs to the second question, which closed unanswered, so the click must not
    // reach its callback.
    Screen()->ClickButton("btnOk");
    EXPECT_EQ(m_answers, std::vector<int32_t>{UIMessageBox::Result_Yes});
}

TEST_F(UIMessageBoxTest, TheBoxBindsAnewAfterItsScreenWasUnloadedAndUnloadsOnlyItsOwnScreen)
{
    // The box was made before this, so it has to notice that its screen is gone and load it again
    // on Show().
    Screens().UnloadAllScreens(); // what the end of a game does
    m_box->Show(Record(), UIMessageBox::Button_Ok);
    Screens().Flush();
    ASSERT_TRUE(m_box->IsShown());
    EXPECT_TRUE(Screens().HandleInput(Key(13)));
    EXPECT_EQ(m_answers, std::vector<int32_t>{UIMessageBox::Result_Ok});

    m_box.reset();
    EXPECT_EQ(Screen(), nullptr) << "its destructor unloads its screen";

    // Bound anew, the message still breaks into lines (a long question is
    // shown whole, not cut at the box's edge).
    m_box = std::make_unique<UIMessageBox>();
    // Unloading after construction forces the box to bind again, which must set the message label
    // up as the first binding does. The title stays a single line.
    Screens().UnloadAllScreens();
    m_box->SetMessage(u"You have not played the tutorial yet. Would you like to play it now?");
    m_box->ShowButtons(UIMessageBox::Button_Yes | UIMessageBox::Button_No);
    Screens().Flush();
    const UI::Widget* message = Screen() != nullptr ? Screen()->FindWidget("lblMsg") : nullptr;
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->multiline);
    EXPECT_FALSE(Screen()->FindWidget("lblTitle")->multiline);
    m_box.reset();

    m_box = std::make_unique<UIMessageBox>();
    Screens().UnloadAllScreens();
    // The box's own screen is gone and another of the same name has taken its place. Unloading by
    // name alone in the destructor would take this one down.
    UI::Screen* newer = Screens().LoadScreen("MessageBox");
    m_box.reset();
    EXPECT_EQ(Screen(), newer) << "a newer screen of the name is not the box's";
}

} // namespace
