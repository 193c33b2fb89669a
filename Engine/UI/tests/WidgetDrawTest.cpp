// What lists, combo boxes, check and radio buttons and progress bars draw
// through the render proxy.
#include "Engine/UI/UI.h"

#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/tests/ActiveScreenTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Adds a way to draw one frame and read it back. Widgets are placed on the base fixture's screen
// and appear in the frame in the order they were made.
class WidgetDrawTest : public uitest::ActiveScreenTest {
protected:
    // Draws one frame and returns its calls in order: "text:" with the wording, "quad:" with the
    // texture's name or nothing for a plain fill. Rectangles and colours of the same frame stay in
    // render.quads and render.texts for closer checks.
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
    // Two rows of 0.1 fit into the list's height of 0.25. A third would end at 0.3, so "three" is
    // not drawn.
    list.SetRowHeight(0.1f);
    for (const char16_t* text : {u"one", u"two", u"three"}) list.AddItem("", text, 0, false);
    list.SelectItem(1);
    list.SetItemDisabled(0, true);
    list.SetItemTextColour(1, 0xFF00FF00u);

    // The fill of the selected row comes before its text, or it would cover it.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "text:one", "quad:", "text:two", "end"}));
    ASSERT_EQ(render.texts.size(), 2u);
    EXPECT_EQ(render.texts[0].colour, 0xFF808080u); // disabled
    // The item's own colour is kept while it is selected.
    EXPECT_EQ(render.texts[1].colour, 0xFF00FF00u);
    // Row 1 starts one row height below the list's top, at 0.1. The fill has the same rectangle as
    // the text.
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

    // In order: the check's box and text, the radio's box and mark, the bar's fill. The check has
    // no mark yet and the radio has no text.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "quad:", "text:Sound", "quad:", "quad:", "quad:", "end"}));
    // The box is a square as high as the widget, at its left end.
    uitest::ExpectRectNear(render.quads[0].rect, {0.0f, 0.1f, 0.0f, 0.1f});         // the check's empty box
    // Starts a quarter of the height after the box: 0.1 + 0.025.
    uitest::ExpectRectNear(render.texts[0].rect, {0.125f, 0.4f, 0.0f, 0.1f});       // its text beside it
    // Set in by a quarter of the box on every side: 0.2 + 0.025 to 0.3 - 0.025 down, and likewise
    // across.
    uitest::ExpectRectNear(render.quads[2].rect, {0.025f, 0.075f, 0.225f, 0.275f}); // the radio's mark
    // The width is scaled by the value: 0.8 * 0.25 = 0.2.
    uitest::ExpectRectNear(render.quads[3].rect, {0.0f, 0.2f, 0.5f, 0.6f});         // a quarter of the bar
    bar.SetValue(0.0f);
    check.SetChecked(true);
    // The check now has a box and a mark, while the bar at 0 draws no quad at all, so the total
    // stays at four.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "quad:", "quad:", "text:Sound", "quad:", "quad:", "end"}));
}

TEST_F(WidgetDrawTest, AMultiLineTextIsDrawnWrappedAndASingleLineOneIsNot)
{
    UI::TextLabel message(screen, "lblMsg");
    message.SetRect({0.25f, 0.75f, 0.4f, 0.6f});
    // The wording is longer than the box is wide, but the flag alone decides about wrapping, as
    // the two cases show.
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
        // The rectangle is the same in both cases. The wrap flag is passed on to the proxy, and
        // the text is not split into several calls.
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
    // Lies directly under the combo, where the list will open, so drawing the list too early would
    // put this button's text over it.
    later.SetRect({0.1f, 0.4f, 0.2f, 0.3f});
    later.SetText(u"Later");

    // Closed, the combo shows only its selected item.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "text:Wolf", "text:Later", "end"}));
    // The press at (0.2, 0.15) is inside the combo and must be taken by it; the release at the
    // same point completes the click that opens the list.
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
    // The open list follows after "Later", though the combo was made first: its background, the
    // first row, then the fill and text of the selected row.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "text:Wolf", "text:Later", "quad:", "text:Bison",
                                                "quad:", "text:Wolf", "end"}));
    // It opens at the combo's lower edge with rows as high as the combo: two of 0.1 reach from 0.2
    // to 0.4.
    uitest::ExpectRectNear(render.quads[0].rect, {0.1f, 0.4f, 0.2f, 0.4f});
    // The fourth text is "Wolf" in the list, after the combo's own text, "Later" and "Bison". It
    // takes the second row, 0.3 to 0.4.
    uitest::ExpectRectNear(render.texts[3].rect, {0.1f, 0.4f, 0.3f, 0.4f});
}

// A combo box's choice and its open list's rows lie in the middle of their
// height, as a button's label does, unless the screen file says otherwise;
// a list's rows keep to the top.
TEST_F(WidgetDrawTest, AComboBoxsTextsLieInTheMiddleOfTheirHeight)
{
    ASSERT_EQ(UI::BuildScreenFromText(*screen, R"(screen = { widgets = {
        { name = "cmbPlain", kind = "combo", rect = { 0.1, 0.3, 0.1, 0.2 } },
        { name = "cmbTop", kind = "combo", rect = { 0.4, 0.6, 0.1, 0.2 }, valign = "top" },
        { name = "cmbRight", kind = "combo", rect = { 0.7, 0.9, 0.1, 0.2 }, align = "right" },
        { name = "lstRows", kind = "list", rect = { 0.1, 0.9, 0.6, 0.9 }, row_height = 0.1 },
    } })",
                                      "combos.lua"),
              4u);
    struct Case {
        const char* widget;
        const char16_t* text;
        int32_t alignH, alignV;
    };
    const Case kCases[] = {
        {"cmbPlain", u"Plain", 0, 1}, // left, in the middle down
        {"cmbTop", u"Top", 0, 0},     // the file's valign wins
        {"cmbRight", u"Right", 2, 1}, // the file's align, the kind's valign
        {"lstRows", u"Row", 0, 0},    // a list's row from the top
    };
    std::vector<std::unique_ptr<UI::TextListBox>> boxes;
    for (const Case& c : kCases) {
        auto& box = boxes.emplace_back(c.widget[0] == 'c' ? std::make_unique<UI::TextComboBox>()
                                                          : std::make_unique<UI::TextListBox>());
        ASSERT_TRUE(box->Bind(screen, c.widget));
        box->AddItem("", c.text, 0, false);
        box->AddItem("", u"second", 0, false);
        box->SelectItem(0);
    }
    auto expectAligned = [&](const std::u16string& text, int32_t alignH, int32_t alignV) {
        const auto found = std::find_if(render.texts.begin(), render.texts.end(),
                                        [&](const auto& drawn) { return drawn.text == text; });
        ASSERT_NE(found, render.texts.end());
        EXPECT_EQ(found->alignH, alignH);
        EXPECT_EQ(found->alignV, alignV);
    };
    Draw();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.widget);
        expectAligned(c.text, c.alignH, c.alignV);
    }
    // The open list's rows as the box's choice.
    UI::Widget* plain = mgr.FindWidget("s", "cmbPlain");
    ASSERT_NE(plain, nullptr);
    plain->dropOpen = true;
    Draw();
    const size_t rows = static_cast<size_t>(std::count_if(render.texts.begin(), render.texts.end(), [](const auto& t) {
        return t.text == u"second" && t.alignH == 0 && t.alignV == 1;
    }));
    EXPECT_EQ(rows, 1u);
}

// A check or radio button's label beside its box reads from the top left,
// unless the screen file aligns it: a tab's label in its middle.
TEST_F(WidgetDrawTest, AMarkButtonsLabelTakesTheScreenFilesAlignment)
{
    ASSERT_EQ(UI::BuildScreenFromText(*screen, R"(screen = { widgets = {
        { name = "radPlain", kind = "radio", rect = { 0.1, 0.3, 0.1, 0.2 }, text = "Plain" },
        { name = "radTab", kind = "radio", rect = { 0.4, 0.6, 0.1, 0.2 }, text = "Tab", align = "centre", valign = "centre" },
        { name = "chkLow", kind = "check", rect = { 0.7, 0.9, 0.1, 0.2 }, text = "Low", valign = "bottom" },
    } })",
                                      "marks.lua"),
              3u);
    struct Case {
        const char16_t* text;
        int32_t alignH, alignV;
    };
    const Case kCases[] = {
        {u"Plain", 0, 0}, // the kind's own: from the top left
        {u"Tab", 1, 1},   // both from the file
        {u"Low", 0, 2},   // the file's valign, the kind's align
    };
    Draw();
    for (const Case& c : kCases) {
        const auto found = std::find_if(render.texts.begin(), render.texts.end(),
                                        [&](const auto& drawn) { return drawn.text == c.text; });
        ASSERT_NE(found, render.texts.end());
        EXPECT_EQ(found->alignH, c.alignH);
        EXPECT_EQ(found->alignV, c.alignV);
    }
}

TEST_F(WidgetDrawTest, TextsLieInTheirRectanglesAsTheKindOrTheScreenFileSays)
{
    // Made by binding alone, then from a screen file with and without the
    // alignment fields.
    UI::Button bound(screen, "btnBound");
    bound.SetText(u"Bound");
    UI::TextLabel label(screen, "lblBound");
    label.SetText(u"Label");
    ASSERT_EQ(UI::BuildScreenFromText(*screen, R"(screen = { widgets = {
        { name = "btnFile", kind = "button", text = "File" },
        { name = "btnLeft", kind = "button", text = "Left", align = "left", valign = "top" },
        { name = "btnLow", kind = "button", text = "Low", align = "center", valign = "bottom" },
        { name = "lblFile", kind = "text", text = "Plain" },
        { name = "lblRight", kind = "text", text = "Right", align = "right", valign = "centre" },
        { name = "artCaption", kind = "art", text = "Caption", align = "centre" },
    } })",
                                      "aligned.lua"),
              6u);
    // Across, 0 is left, 1 centre and 2 right; down, 0 is top, 1 middle and 2 bottom.
    struct Case {
        const char* text;
        int32_t alignH, alignV;
    };
    const Case kCases[] = {
        {"Bound", 1, 1},   // a button's label in its middle
        {"Label", 0, 0},   // a label from the top left
        {"File", 1, 1},    // a file's button without the fields
        {"Left", 0, 0},    // the file's fields win over the kind's
        {"Low", 1, 2},     // "center" spelt either way
        {"Plain", 0, 0},   // a file's label without the fields
        {"Right", 2, 1},   // a label right and in the middle
        {"Caption", 1, 0}, // only across: down stays the kind's
    };
    Draw();
    // The cases are matched by position, so they have to stand in the order the widgets were made:
    // the two bound ones first, then those of the screen text.
    ASSERT_EQ(render.texts.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.text);
        // Widens the case's ASCII text to compare it with the UTF-16 text that was drawn.
        EXPECT_EQ(render.texts[i].text, std::u16string(c.text, c.text + std::char_traits<char>::length(c.text)));
        EXPECT_EQ(render.texts[i].alignH, c.alignH);
        EXPECT_EQ(render.texts[i].alignV, c.alignV);
    }
}

// A password edit draws a '*' for each character, never the text; a plain
// edit draws its text, and only an edit box may be a password field.
TEST_F(WidgetDrawTest, APasswordEditDrawsStarsInPlaceOfItsText)
{
    ASSERT_EQ(UI::BuildScreenFromText(*screen, R"(screen = { widgets = {
        { name = "editName", kind = "edit", text = "Ann" },
        { name = "editPass", kind = "edit", text = "s3cret", password = true },
        { name = "editEmpty", kind = "edit", password = true },
    } })",
                                      "password.lua"),
              3u);
    UI::EditText typed(screen, "editPass");
    typed.SetText(u"open sesame");
    Draw();
    ASSERT_EQ(render.texts.size(), 2u) << "an empty password draws nothing";
    EXPECT_EQ(render.texts[0].text, u"Ann");
    EXPECT_EQ(render.texts[1].text, u"***********");
    EXPECT_EQ(typed.GetText(), u"open sesame") << "the form still reads what was typed";

    EXPECT_EQ(UI::BuildScreenFromText(*screen, R"(screen = { widgets = {
        { name = "lblPass", kind = "text", text = "x", password = true },
    } })",
                                      "not_an_edit.lua"),
              0u);
}

TEST_F(WidgetDrawTest, ACustomWidgetsArtLiesUnderWhatItsOwnerDraws)
{
    // A picture from its screen file, tinted, under a fill; the owner's
    // drawing after both.
    ASSERT_EQ(UI::BuildScreenFromText(*screen, R"(screen = { widgets = {
        { name = "ctmSpectrum", kind = "custom", rect = { 0.1, 0.4, 0.2, 0.5 }, fill = 0xFF102030,
          textures = { normal = "art/spectrum" } },
        { name = "ctmPlain", kind = "custom", rect = { 0.5, 0.6, 0.2, 0.5 } },
    } })",
                                      "custom.lua"),
              2u);
    // Makes the texture available to the recording proxy; it has to happen before the frame that
    // uses it.
    render.Add("art/spectrum");
    // The name exists already and is of the same kind, so this binds to the widget the screen text
    // made and keeps its fill and texture.
    UI::CustomWidget spectrum(screen, "ctmSpectrum");
    spectrum.SetTextureColour(0xFF808080u);
    spectrum.BindRender([this] { render.calls.push_back("spectrum's own"); });
    UI::CustomWidget plain(screen, "ctmPlain");
    plain.BindRender([this] { render.calls.push_back("plain's own"); });

    // "ctmPlain" has neither fill nor texture, so nothing is drawn for it but its owner's part.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "quad:", "quad:art/spectrum", "spectrum's own", "plain's own",
                                                "end"}));
    ASSERT_EQ(render.quads.size(), 2u);
    EXPECT_EQ(render.quads[0].colour, 0xFF102030u);
    // The tint goes to the texture alone; the fill beneath keeps the colour from the screen text.
    EXPECT_EQ(render.quads[1].colour, 0xFF808080u); // the owner's tint
    uitest::ExpectRectNear(render.quads[1].rect, {0.1f, 0.4f, 0.2f, 0.5f});
}

// A button, mark button or combo box that cannot be pressed (itself
// disabled, or in a disabled group) draws its label or choice, and a check
// its mark, in grey; usable ones and plain texts keep their colour.
TEST_F(WidgetDrawTest, WhatCannotBePressedDrawsItsLabelGrey)
{
    ASSERT_EQ(UI::BuildScreenFromText(*screen, R"(screen = { widgets = {
        { name = "btnOn", kind = "button", rect = { 0.0, 0.2, 0.0, 0.1 }, text = "On", colour = 0xFFFFFF00 },
        { name = "btnOff", kind = "button", rect = { 0.0, 0.2, 0.2, 0.3 }, text = "Off", colour = 0xFFFFFF00, enabled = false },
        { name = "grpOff", kind = "group", rect = { 0.5, 1.0, 0.0, 1.0 }, enabled = false },
        { name = "chkIn", kind = "check", parent = "grpOff", rect = { 0.5, 0.9, 0.0, 0.1 }, text = "In", colour = 0xFFFFFF00 },
        { name = "lblIn", kind = "text", parent = "grpOff", rect = { 0.5, 0.9, 0.2, 0.3 }, text = "Label", colour = 0xFFFFFF00 },
        { name = "cmbOn", kind = "combo", rect = { 0.0, 0.2, 0.4, 0.5 }, colour = 0xFFFFFF00 },
        { name = "cmbOff", kind = "combo", rect = { 0.0, 0.2, 0.6, 0.7 }, colour = 0xFFFFFF00, enabled = false },
    } })",
                                      "greyed.lua"),
              7u);
    UI::CheckButton(screen, "chkIn").SetChecked(true);
    for (const char* name : {"cmbOn", "cmbOff"}) {
        UI::TextComboBox combo(screen, name);
        combo.AddItem("", u"Herd", 0, false);
        combo.SelectItem(0);
    }
    Draw();
    ASSERT_EQ(render.texts.size(), 6u);
    const std::pair<const char16_t*, uint32_t> expected[] = {{u"On", 0xFFFFFF00u},   {u"Off", 0xFF808080u},
                                                             {u"In", 0xFF808080u},   {u"Label", 0xFFFFFF00u},
                                                             {u"Herd", 0xFFFFFF00u}, {u"Herd", 0xFF808080u}};
    for (size_t i = 0; i < render.texts.size(); ++i) {
        EXPECT_EQ(render.texts[i].text, expected[i].first);
        EXPECT_EQ(render.texts[i].colour, expected[i].second) << i;
    }
    const bool markGrey = std::any_of(render.quads.begin(), render.quads.end(),
                                      [](const auto& quad) { return quad.colour == 0xFF808080u; });
    EXPECT_TRUE(markGrey) << "the check's mark";
}

// A swatch's colour bands are filled by the ids its screen file gave them
// and drawn side by side over its own fill; an unfilled band lets that
// show; ids the file did not give, in a list's row too, fill nothing.
TEST_F(WidgetDrawTest, AnArtLabelsBandsAreFilledByTheirIdsSideBySide)
{
    ASSERT_EQ(UI::BuildScreenFromText(*screen, R"(screen = { widgets = {
        { name = "artSwatch", kind = "art", rect = { 0.0, 0.3, 0.1, 0.2 }, fill = 0xFF808080,
          bands = { 0x3C13E, 0x3C13F, 0x3C142 } },
        { name = "lstRows", kind = "customlist", rect = { 0.5, 1.0, 0.0, 1.0 }, row_height = 0.1,
          rows = { row = { { name = "art", kind = "art", rect = { 0.0, 0.5, 0.0, 1.0 }, bands = { 7, 8 } } } } },
    } })",
                                      "swatch.lua"),
              2u);
    UI::ArtLabel swatch(screen, "artSwatch");
    swatch.SetRectangleFill(0xFFFF0000u, 0x3C142);
    swatch.SetRectangleFill(0xFF00FF00u, 0x3C13E);
    swatch.SetRectangleFill(0xFF0000FFu, 0x3C140); // no such band
    EXPECT_EQ(swatch.GetRectangleFill(0x3C142), 0xFFFF0000u);
    EXPECT_EQ(swatch.GetRectangleFill(0x3C13F), 0u);
    EXPECT_EQ(swatch.GetRectangleFill(0x3C140), 0u);
    EXPECT_EQ(Draw(), (std::vector<std::string>{"begin", "quad:", "quad:", "quad:", "end"}));
    ASSERT_EQ(render.quads.size(), 3u);
    EXPECT_EQ(render.quads[0].colour, 0xFF808080u);
    uitest::ExpectRectNear(render.quads[0].rect, {0.0f, 0.3f, 0.1f, 0.2f});
    EXPECT_EQ(render.quads[1].colour, 0xFF00FF00u);
    uitest::ExpectRectNear(render.quads[1].rect, {0.0f, 0.1f, 0.1f, 0.2f});
    EXPECT_EQ(render.quads[2].colour, 0xFFFF0000u);
    uitest::ExpectRectNear(render.quads[2].rect, {0.2f, 0.3f, 0.1f, 0.2f});

    UI::CustomListBox list(screen, "lstRows");
    ASSERT_EQ(list.AddItem("row", false), 0);
    UI::ArtLabel rowArt(screen, "lstRows/0/art");
    rowArt.SetRectangleFill(0xFF123456u, 8);
    EXPECT_EQ(rowArt.GetRectangleFill(8), 0xFF123456u);
    EXPECT_EQ(rowArt.GetRectangleFill(7), 0u);
}

} // namespace
