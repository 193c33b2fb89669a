// Left-button clicks on the library's own widgets as a player makes them:
// buttons, check and radio buttons, list rows, combo boxes, and a button's
// repeat while held.
#include "Engine/UI/UI.h"

#include "Engine/UI/ScreenFile.h"

#include "Engine/Plat/Input.h"
#include "Engine/UI/tests/ActiveScreenTest.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

Plat::InputEvent Mouse(int32_t kind, float x, float y)
{
    Plat::InputEvent e;
    e.kind = kind;
    e.key = Plat::InputKey::MouseLeft;
    e.x = x;
    e.y = y;
    return e;
}

// A screen "s", active, whose widgets the tests place; `log` collects what
// the handlers heard.
class PointerClickTest : public uitest::ActiveScreenTest {
protected:
    void Click(float x, float y) { ClickFromTo(x, y, x, y); }
    void ClickFromTo(float x0, float y0, float x1, float y1)
    {
        mgr.HandleInput(Mouse(Plat::InputEventKind::Press, x0, y0));
        mgr.HandleInput(Mouse(Plat::InputEventKind::Release, x1, y1));
    }
    void DoubleClick(float x, float y)
    {
        Click(x, y);
        mgr.HandleInput(Mouse(Plat::InputEventKind::DoubleClick, x, y));
        mgr.HandleInput(Mouse(Plat::InputEventKind::Release, x, y));
    }

    std::vector<std::string> log;
};

TEST_F(PointerClickTest, AButtonClicksWhenPressAndReleaseMeetOverItWhileUsable)
{
    UI::GenericWidget group(screen, "grp");
    UI::Button yes, no;
    ASSERT_TRUE(group.BindChild(yes, "btnYes"));
    ASSERT_TRUE(group.BindChild(no, "btnNo"));
    yes.SetRect({0.1f, 0.3f, 0.1f, 0.2f});
    no.SetRect({0.5f, 0.7f, 0.1f, 0.2f});
    yes.BindButtonClicked([this](const std::string& name) { log.push_back(name); });
    no.BindButtonClicked([this](const std::string& name) { log.push_back(name); });
    bool screenTakes = false;
    screen->BindInput([&](UI::Screen*, const Plat::InputEvent&) { return screenTakes; });

    struct Case {
        const char* what;
        float x0, x1; // press and release across
        bool groupShown, yesEnabled, screenConsumes;
        std::vector<std::string> clicked;
    };
    const Case cases[] = {
        {"over the button", 0.2f, 0.2f, true, true, false, {"btnYes"}},
        {"released over another", 0.2f, 0.6f, true, true, false, {}},
        {"pressed over another", 0.6f, 0.2f, true, true, false, {}},
        {"released beside it", 0.2f, 0.4f, true, true, false, {}},
        {"disabled", 0.2f, 0.2f, true, false, false, {}},
        {"its group hidden", 0.2f, 0.2f, false, true, false, {}},
        {"the screen takes the events", 0.2f, 0.2f, true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        group.SetVisible(c.groupShown);
        yes.SetEnabled(c.yesEnabled);
        screenTakes = c.screenConsumes;
        ClickFromTo(c.x0, 0.15f, c.x1, 0.15f);
        EXPECT_EQ(log, c.clicked);
        EXPECT_EQ(mgr.GetPressedWidget(), nullptr);
    }

    // A button made by binding alone covers the whole screen, above the
    // others: it takes no click, and those below it still do.
    log.clear();
    screenTakes = false;
    UI::Button cover(screen, "btnCover");
    cover.BindButtonClicked([this](const std::string& name) { log.push_back(name); });
    Click(0.2f, 0.15f);
    Click(0.9f, 0.9f);
    EXPECT_EQ(log, (std::vector<std::string>{"btnYes"}));
}

TEST_F(PointerClickTest, CheckButtonsToggleAndRadioButtonsPickWithinTheirGroup)
{
    UI::CheckButton check(screen, "chkSound");
    check.SetRect({0.0f, 0.2f, 0.0f, 0.1f});
    check.BindCheckButtonClicked(
        [this](const std::string& name, bool on) { log.push_back(name + (on ? " on" : " off")); });
    UI::RadioButton radios[3];
    const std::tuple<const char*, const char*, float> layout[] = {
        {"radLow", "detail", 0.3f}, {"radHigh", "detail", 0.5f}, {"radTeams", "teams", 0.7f}};
    for (int i = 0; i < 3; ++i) {
        const auto& [name, group, x] = layout[i];
        ASSERT_TRUE(radios[i].Bind(screen, name));
        radios[i].SetRadioGroup(group);
        radios[i].SetRect({x, x + 0.1f, 0.0f, 0.1f});
        radios[i].BindRadioButtonClicked([this](const std::string& n, int32_t index, bool on) {
            log.push_back(n + " " + std::to_string(index) + (on ? " on" : " off"));
        });
    }
    radios[0].SetChecked(true);
    radios[2].SetChecked(true);

    Click(0.1f, 0.05f);
    Click(0.1f, 0.05f);
    Click(0.55f, 0.05f);
    EXPECT_EQ(log, (std::vector<std::string>{"chkSound on", "chkSound off", "radHigh 1 on"}));
    EXPECT_FALSE(check.GetChecked());
    EXPECT_FALSE(radios[0].GetChecked());
    EXPECT_TRUE(radios[1].GetChecked());
    EXPECT_TRUE(radios[2].GetChecked()); // another group

    // The manager's hooks do what a click does, and only for usable buttons.
    log.clear();
    EXPECT_TRUE(mgr.ClickRadioButton("s", "radLow"));
    EXPECT_TRUE(mgr.ClickCheckButton("s", "chkSound"));
    check.SetEnabled(false);
    EXPECT_FALSE(mgr.ClickCheckButton("s", "chkSound"));
    EXPECT_FALSE(mgr.ClickCheckButton("s", "radLow"));
    EXPECT_EQ(log, (std::vector<std::string>{"radLow 0 on", "chkSound on"}));
    EXPECT_FALSE(radios[1].GetChecked());
}

TEST_F(PointerClickTest, AListRowIsPickedByAClickAndActivatedByADoubleClick)
{
    UI::TextListBox list(screen, "lstGames");
    list.SetRect({0.0f, 0.5f, 0.0f, 0.5f});
    list.SetRowHeight(0.1f);
    for (const char16_t* text : {u"one", u"two", u"three"}) list.AddItem("game", text, 0, false);
    list.SetItemDisabled(1, true);
    list.BindListBoxSelChanged([this](int32_t index) { log.push_back("sel " + std::to_string(index)); });
    list.BindListBoxItemActivated([this](int32_t index) { log.push_back("act " + std::to_string(index)); });

    Click(0.2f, 0.05f); // row 0
    Click(0.2f, 0.05f); // again: no change
    Click(0.2f, 0.15f); // row 1 is disabled
    Click(0.2f, 0.45f); // below the rows
    DoubleClick(0.2f, 0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"sel 0", "sel 2", "act 2"}));
    EXPECT_EQ(list.GetSelectedIndex(), 2);

    log.clear();
    EXPECT_TRUE(mgr.SelectItem("s", "lstGames", 0));
    EXPECT_FALSE(mgr.SelectItem("s", "lstGames", 1)); // disabled
    EXPECT_FALSE(mgr.SelectItem("s", "lstGames", 3));
    EXPECT_TRUE(mgr.ActivateItem("s", "lstGames", 0));
    EXPECT_FALSE(mgr.ActivateItem("s", "lstGames", -1));
    EXPECT_FALSE(mgr.SelectItem("nowhere", "lstGames", 0));
    EXPECT_EQ(log, (std::vector<std::string>{"sel 0", "act 0"}));
}

TEST_F(PointerClickTest, AComboOpensBelowItsBoxPicksARowAndClosesOnAnyOtherClick)
{
    UI::TextComboBox combo(screen, "comboRace");
    combo.SetRect({0.1f, 0.4f, 0.1f, 0.2f});
    for (const char16_t* text : {u"Bison", u"Wolf"}) combo.AddItem("", text, 0, false);
    combo.BindListBoxSelChanged([this](int32_t index) { log.push_back("sel " + std::to_string(index)); });
    // A button under the drop-down's second row.
    UI::Button below(screen, "btnBelow");
    below.SetRect({0.1f, 0.4f, 0.3f, 0.4f});
    below.BindButtonClicked([this](const std::string& name) { log.push_back(name); });

    Click(0.2f, 0.15f);
    EXPECT_TRUE(combo.IsDropDownOpen());
    Click(0.2f, 0.35f); // the drop-down's row 1 lies above the button
    EXPECT_FALSE(combo.IsDropDownOpen());
    EXPECT_EQ(combo.GetSelectedIndex(), 1);

    Click(0.2f, 0.15f);
    Click(0.2f, 0.15f); // the box again closes it
    EXPECT_FALSE(combo.IsDropDownOpen());
    Click(0.2f, 0.15f);
    Click(0.8f, 0.8f); // elsewhere
    EXPECT_FALSE(combo.IsDropDownOpen());
    Click(0.2f, 0.35f); // closed: the button is there
    EXPECT_EQ(log, (std::vector<std::string>{"sel 1", "btnBelow"}));
}

// A click into an edit box gives it the keyboard (the caret at the end of
// its text); a click into another box takes it over.
TEST_F(PointerClickTest, AClickIntoAnEditBoxMakesItTheOneThatTakesTheKeys)
{
    UI::EditText name(screen, "editName");
    name.SetRect({0.1f, 0.4f, 0.1f, 0.2f});
    name.SetText(u"Wal");
    int begins = 0;
    name.BindEditTextBeginCapture([&begins] { ++begins; });
    UI::EditText other(screen, "editOther");
    other.SetRect({0.1f, 0.4f, 0.3f, 0.4f});

    ClickFromTo(0.2f, 0.15f, 0.2f, 0.35f); // released elsewhere: no click
    EXPECT_FALSE(name.IsCapturing());
    Click(0.2f, 0.15f);
    EXPECT_TRUE(name.IsCapturing());
    EXPECT_EQ(name.GetCaretPos(), 3u);
    EXPECT_EQ(begins, 1);
    Click(0.2f, 0.35f);
    EXPECT_FALSE(name.IsCapturing());
    EXPECT_TRUE(other.IsCapturing());
    name.SetEnabled(false);
    Click(0.2f, 0.15f);
    EXPECT_FALSE(name.IsCapturing());
    EXPECT_EQ(begins, 1);
}

TEST_F(PointerClickTest, AHeldButtonRepeatsAfterItsDelayAtItsIntervalUntilReleased)
{
    UI::Button up(screen, "btnRedUp");
    up.SetRect({0.0f, 0.1f, 0.0f, 0.1f});
    int repeats = 0;
    up.BindButtonRepeat([&](const std::string&) { ++repeats; });
    mgr.HandleInput(Mouse(Plat::InputEventKind::Press, 0.05f, 0.05f));
    struct Step {
        float dt;
        int total;
    };
    for (const Step& step : {Step{0.45f, 0}, Step{0.1f, 1}, Step{0.04f, 1}, Step{0.02f, 2}, Step{1e30f, 12}}) {
        mgr.Update(step.dt);
        EXPECT_EQ(repeats, step.total) << step.dt;
    }
    mgr.HandleInput(Mouse(Plat::InputEventKind::Release, 0.05f, 0.05f));
    mgr.Update(1.0f);
    EXPECT_EQ(repeats, 12);
}

// A popup screen over another: its painted panel (a group or label with a
// fill) hides and shields what lies beneath it, while bare layout groups and
// labels let the pointer through. A widget counts as uncovered (what input
// files wait for) exactly when a click at its centre could reach it.
TEST_F(PointerClickTest, APaintedPanelOfAScreenAboveShieldsTheWidgetsBeneathIt)
{
    UI::Button beneath(screen, "btnBeneath");
    beneath.SetRect({0.4f, 0.6f, 0.4f, 0.5f});
    beneath.BindButtonClicked([this](const std::string& name) { log.push_back(name); });
    struct Case {
        const char* what;
        const char* widget; // over the button, on the screen above
        bool shields;
    };
    const Case cases[] = {
        {"a painted group", R"({ name = "grp", kind = "group", rect = { 0.2, 0.8, 0.2, 0.8 }, fill = 0xE0101010 })",
         true},
        {"a layout group", R"({ name = "grp", kind = "group", rect = { 0.2, 0.8, 0.2, 0.8 } })", false},
        {"a group painted clear",
         R"({ name = "grp", kind = "group", rect = { 0.2, 0.8, 0.2, 0.8 }, fill = 0x00FFFFFF })", false},
        {"a bare label", R"({ name = "lbl", kind = "text", rect = { 0.2, 0.8, 0.2, 0.8 }, text = "Hi" })", false},
        {"a painted label", R"({ name = "lbl", kind = "text", rect = { 0.2, 0.8, 0.2, 0.8 }, fill = 0xFF000000 })",
         true},
        {"a button", R"({ name = "btn", kind = "button", rect = { 0.45, 0.55, 0.42, 0.48 } })", true},
        {"a panel beside it", R"({ name = "grp", kind = "group", rect = { 0.7, 0.9, 0.2, 0.8 }, fill = 0xE0101010 })",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        UI::Screen* above = mgr.CreateScreen("above", nullptr);
        ASSERT_NE(above, nullptr);
        ASSERT_EQ(UI::BuildScreenFromText(*above, std::string("screen = { widgets = { ") + c.widget + " } }", "above"),
                  1u);
        mgr.ActivateScreen("above");
        mgr.Flush();
        EXPECT_EQ(mgr.IsWidgetUncovered("s", "btnBeneath"), !c.shields);
        Click(0.5f, 0.45f);
        EXPECT_EQ(log, c.shields ? std::vector<std::string>{} : std::vector<std::string>{"btnBeneath"});
        // Gone, the popup shields nothing.
        mgr.DeactivateScreen("above");
        mgr.Flush();
        EXPECT_TRUE(mgr.IsWidgetUncovered("s", "btnBeneath"));
        mgr.UnloadScreen("above");
    }
    // Hidden or on no active screen, a widget is not there to point at.
    beneath.SetVisible(false);
    EXPECT_FALSE(mgr.IsWidgetUncovered("s", "btnBeneath"));
    beneath.SetVisible(true);
    mgr.DeactivateScreen("s");
    mgr.Flush();
    EXPECT_FALSE(mgr.IsWidgetUncovered("s", "btnBeneath"));
    EXPECT_FALSE(mgr.IsWidgetUncovered("s", "nope"));
}

} // namespace
