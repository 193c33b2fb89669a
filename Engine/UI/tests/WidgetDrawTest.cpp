// What lists, combo boxes, check and radio buttons and progress bars draw
// through the render proxy.
#include "Engine/UI/UI.h"

#include "Engine/UI/tests/ActiveScreenTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class WidgetDrawTest : public uitest::ActiveScreenTest {
protected:
    std::vector<std::string> Draw()
    {
        render.calls.clear();
        render.quads.clear();
        render.texts.clear();
        mgr.Draw();
        return render.calls;
    }
};

TEST_F(WidgetDrawTest, ListsDrawTheRowsThatFitTheSelectedOneOnAFill)
{
    UI::TextListBox list(screen, "lstGames");
    list.SetRect({0.0f, 0.5f, 0.0f, 0.25f});
    list.SetRowHeight(0.1f);
    for (const char16_t* text : {u"one", u"two", u"three"}) list.AddItem("", text, 0, false);
    list.SelectItem(1);
    list.SetItemDisabled(0, true);
    list.SetItemTextColour(1, 0xFF00FF00u);

    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "text:one", "quad:", "text:two", "end"}));
    ASSERT_EQ(render.texts.size(), 2u);
    EXPECT_EQ(render.texts[0].colour, 0xFF808080u); // disabled
    EXPECT_EQ(render.texts[1].colour, 0xFF00FF00u);
    uitest::ExpectRectNear(render.texts[1].rect, {0.0f, 0.5f, 0.1f, 0.2f});
    uitest::ExpectRectNear(render.quads[0].rect, {0.0f, 0.5f, 0.1f, 0.2f});
}

TEST_F(WidgetDrawTest, MarkButtonsAndProgressBarsDrawTheirBoxMarkAndFill)
{
    UI::CheckButton check(screen, "chkSound");
    check.SetRect({0.0f, 0.4f, 0.0f, 0.1f});
    check.SetText(u"Sound");
    UI::RadioButton radio(screen, "radLow");
    radio.SetRect({0.0f, 0.4f, 0.2f, 0.3f});
    radio.SetChecked(true);
    UI::ProgressBar bar(screen, "barLoad");
    bar.SetRect({0.0f, 0.8f, 0.5f, 0.6f});
    bar.SetValue(0.25f);

    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "quad:", "text:Sound", "quad:", "quad:", "quad:", "end"}));
    uitest::ExpectRectNear(render.quads[0].rect, {0.0f, 0.1f, 0.0f, 0.1f});         // the check's empty box
    uitest::ExpectRectNear(render.texts[0].rect, {0.125f, 0.4f, 0.0f, 0.1f});       // its text beside it
    uitest::ExpectRectNear(render.quads[2].rect, {0.025f, 0.075f, 0.225f, 0.275f}); // the radio's mark
    uitest::ExpectRectNear(render.quads[3].rect, {0.0f, 0.2f, 0.5f, 0.6f});         // a quarter of the bar
    bar.SetValue(0.0f);
    check.SetChecked(true);
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "quad:", "quad:", "text:Sound", "quad:", "quad:", "end"}));
}

TEST_F(WidgetDrawTest, AMultiLineTextIsDrawnWrappedAndASingleLineOneIsNot)
{
    UI::TextLabel message(screen, "lblMsg");
    message.SetRect({0.25f, 0.75f, 0.4f, 0.6f});
    message.SetText(u"A question too long for one line of its box");
    UI::Button button(screen, "btnYes");
    button.SetRect({0.25f, 0.4f, 0.7f, 0.8f});
    button.SetText(u"Yes");
    struct Case {
        bool multiline;
        bool wrapped;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.multiline);
        message.SetTextMultiline(c.multiline);
        Draw();
        ASSERT_EQ(render.texts.size(), 2u);
        EXPECT_EQ(render.texts[0].wrap, c.wrapped);
        uitest::ExpectRectNear(render.texts[0].rect, {0.25f, 0.75f, 0.4f, 0.6f});
        EXPECT_FALSE(render.texts[1].wrap); // the button's own line
    }
}

TEST_F(WidgetDrawTest, AComboShowsItsChoiceAndItsOpenListAboveEverythingOfItsScreen)
{
    UI::TextComboBox combo(screen, "comboRace");
    combo.SetRect({0.1f, 0.4f, 0.1f, 0.2f});
    for (const char16_t* text : {u"Bison", u"Wolf"}) combo.AddItem("", text, 0, false);
    combo.SelectItem(1);
    UI::Button later(screen, "btnLater");
    later.SetRect({0.1f, 0.4f, 0.2f, 0.3f});
    later.SetText(u"Later");

    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "text:Wolf", "text:Later", "end"}));
    ASSERT_TRUE(mgr.HandleInput([] {
        Plat::InputEvent e;
        e.kind = Plat::InputEventKind::Press;
        e.key = Plat::InputKey::MouseLeft;
        e.x = 0.2f;
        e.y = 0.15f;
        return e;
    }()));
    Plat::InputEvent release;
    release.kind = Plat::InputEventKind::Release;
    release.key = Plat::InputKey::MouseLeft;
    release.x = 0.2f;
    release.y = 0.15f;
    mgr.HandleInput(release);
    ASSERT_TRUE(combo.IsDropDownOpen());
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "text:Wolf", "text:Later", "quad:", "text:Bison",
                                                "quad:", "text:Wolf", "end"}));
    uitest::ExpectRectNear(render.quads[0].rect, {0.1f, 0.4f, 0.2f, 0.4f});
    uitest::ExpectRectNear(render.texts[3].rect, {0.1f, 0.4f, 0.3f, 0.4f});
}

} // namespace
