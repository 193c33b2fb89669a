// Lists (finding, sorting, per-row state), custom lists whose rows are
// widgets made from a row template, edit boxes' caret and typing events,
// label styles and progress bars.
#include "Engine/UI/UI.h"

#include "Engine/UI/ScreenFile.h"

#include "Engine/Plat/Input.h"

#include "Engine/UI/tests/ActiveScreenTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

class WidgetListsTest : public uitest::ActiveScreenTest {};

TEST_F(WidgetListsTest, TextListRowsAreFoundAndSortedWithTheirOwnStateAndTheSelection)
{
    UI::TextListBox list(screen, "lstMaps");
    list.AddItem("b", u"Wolf", 3, false);
    list.AddItem("a", u"Bison", 1, false);
    list.AddItem("c", u"Wolf", 2, false);
    list.SelectItem(0);
    list.SetItemDisabled(2, true);
    list.SetItemTextColour(1, 0xFF00FF00u);
    list.SetItemToolTip(1, u"grass");
    for (int32_t bad : {-1, 3}) {
        list.SetItemDisabled(bad, true);
        EXPECT_FALSE(list.GetItemDisabled(bad));
        EXPECT_EQ(list.GetItemTextColour(bad), 0u);
    }
    EXPECT_EQ(list.FindItem("c"), 2);
    EXPECT_EQ(list.FindItemText(u"Bison"), 1);
    EXPECT_EQ(list.FindItem("zz"), UI::TextListBox::LBI_Null);
    EXPECT_EQ(list.FindItemText(u"wolf"), UI::TextListBox::LBI_Null);

    // By text: equal texts keep their order; each row keeps its state.
    list.SortItems();
    EXPECT_EQ(list.GetItemData(0), 1);
    EXPECT_EQ(list.GetItemTextColour(0), 0xFF00FF00u);
    EXPECT_EQ(list.GetItemToolTip(0), u"grass");
    EXPECT_EQ(list.GetItemData(1), 3);
    EXPECT_EQ(list.GetItemData(2), 2);
    EXPECT_TRUE(list.GetItemDisabled(2));
    EXPECT_EQ(list.GetSelectedIndex(), 1);

    list.SortItemsByData([](int32_t a, int32_t b) { return a < b; });
    EXPECT_EQ(list.GetItemText(1), u"Wolf");
    EXPECT_EQ(list.GetItemData(1), 2);
    EXPECT_EQ(list.GetSelectedIndex(), 2);
}

TEST_F(WidgetListsTest, CustomListRowsAreWidgetsNamedByTheirIndexThroughSortsAndDeletes)
{
    UI::CustomListBox list(screen, "lstRows");
    list.SetRect({0.0f, 1.0f, 0.0f, 0.5f});
    list.SetRowHeight(0.1f);
    UI::WidgetLayout label, button;
    label.name = "lblName";
    label.kind = UI::WidgetKind::TextLabel;
    label.rect = {0.0f, 0.5f, 0.0f, 1.0f};
    button.name = "btnTest";
    button.kind = UI::WidgetKind::Button;
    button.rect = {0.5f, 1.0f, 0.25f, 0.75f};
    button.text = u"Test";
    screen->FindWidget("lstRows")->rowTemplates = {UI::RowTemplate{"optionRow", {label, button}}};

    for (int32_t data : {30, 10, 20}) list.SetItemData(list.AddItem("optionRow", false), data);
    ASSERT_EQ(list.GetItemCount(), 3);
    const UI::Widget* part = screen->FindWidget("lstRows/1/btnTest");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetKind(), UI::WidgetKind::Button);
    EXPECT_EQ(part->text, u"Test");
    uitest::ExpectRectNear(part->rect, {0.5f, 1.0f, 0.125f, 0.175f});
    EXPECT_EQ(part->parentName, "lstRows"); // hidden with the list

    // A row item binds its proxies to a row's sub-items.
    UI::CustomListBoxItem item;
    UI::Button first;
    item.RegisterProxy("btnTest", &first);
    ASSERT_TRUE(list.BindCustomItem(0, &item));
    EXPECT_FALSE(list.BindCustomItem(3, &item));
    std::vector<std::string> clicked;
    first.BindButtonClicked([&](const std::string& name) { clicked.push_back(name); });
    list.SelectItem(0);

    // Sorted by data, the row of 30 is last: its sub-items are renamed and
    // moved; the proxy stays with its widget.
    list.SortItems([](int32_t a, int32_t b) { return a < b; });
    EXPECT_EQ(list.FindItemData(30), 2);
    EXPECT_EQ(list.GetSelectedIndex(), 2);
    EXPECT_EQ(first.GetWidgetName(), "lstRows/2/btnTest");
    uitest::ExpectRectNear(first.GetRect(), {0.5f, 1.0f, 0.225f, 0.275f});
    EXPECT_TRUE(mgr.ClickButton("s", "lstRows/2/btnTest"));
    EXPECT_EQ(clicked, (std::vector<std::string>{"lstRows/2/btnTest"}));

    ASSERT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(first.GetWidgetName(), "lstRows/1/btnTest");
    EXPECT_EQ(screen->FindWidget("lstRows/2/lblName"), nullptr);

    // The list's own row item follows the row it is aimed at.
    UI::CustomListBoxItemOld* old = list.GetOldCustomItem();
    ASSERT_NE(old, nullptr);
    UI::TextLabel name;
    old->RegisterSubItemInternal("lblName", &name);
    EXPECT_EQ(name.GetWidgetName(), "lstRows/0/lblName");
    old->SetItemIndex(1);
    EXPECT_EQ(old->GetItemIndex(), 1);
    EXPECT_EQ(name.GetWidgetName(), "lstRows/1/lblName");
    EXPECT_EQ(old->GetSubItem("lblName"), &name);
    EXPECT_EQ(old->GetSubItem("other"), nullptr);
    UI::Button second;
    ASSERT_TRUE(old->BindSubItem(second, "btnTest"));
    EXPECT_EQ(second.GetWidgetName(), first.GetWidgetName());

    // Gone rows unbind their proxies; a template the list lacks makes a
    // row without sub-items.
    list.DeleteAllItems();
    EXPECT_FALSE(first.IsBound());
    EXPECT_FALSE(name.IsBound());
    EXPECT_EQ(screen->GetWidgetNames(), (std::vector<std::string>{"lstRows"}));
    EXPECT_EQ(list.AddItem("missing", true), 0);
    EXPECT_EQ(screen->GetWidgetNames().size(), 1u);
}

// Parts a row item binds to a row that its template lacks (a row made
// without a template) become that row's sub-items: sorts and deletes rename
// them with their row, hiding the list hides them and deleting the row
// removes them.
TEST_F(WidgetListsTest, PartsBoundToARowWithoutTemplateMoveAndGoWithTheirRow)
{
    UI::CustomListBox list(screen, "lstBare");
    UI::CustomListBoxItemOld rows[3];
    UI::TextLabel names[3];
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t index = list.AddItem("", false);
        list.SetItemData(index, 30 - 10 * i); // 30, 20, 10
        ASSERT_TRUE(rows[i].Bind(screen, "lstBare"));
        rows[i].SetItemIndex(index);
        rows[i].RegisterSubItemInternal("lblName", &names[i]);
        names[i].SetText(std::u16string(1, static_cast<char16_t>(u'A' + i)));
    }
    EXPECT_EQ(screen->FindWidget("lstBare/2/lblName")->parentName, "lstBare");
    UI::Button go;
    int32_t clicks = 0;
    rows[0].RegisterSubItemInternal("btnGo", &go);
    go.BindButtonClicked([&clicks](const std::string&) { ++clicks; });

    list.SortItems([](int32_t a, int32_t b) { return a < b; });
    EXPECT_EQ(names[0].GetWidgetName(), "lstBare/2/lblName");
    EXPECT_EQ(names[2].GetWidgetName(), "lstBare/0/lblName");
    EXPECT_EQ(names[0].GetText(), u"A");
    // Aimed at its row's new index, a row item keeps the same widgets and
    // their handlers.
    rows[0].SetItemIndex(2);
    EXPECT_EQ(names[0].GetText(), u"A");
    EXPECT_TRUE(mgr.ClickButton("s", "lstBare/2/btnGo"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(screen->GetWidgetNames().size(), 5u);

    list.SetVisible(false);
    EXPECT_FALSE(screen->FindWidget("lstBare/1/lblName")->IsShown());
    list.SetVisible(true);

    ASSERT_TRUE(list.DeleteItem(0)); // the row of C
    EXPECT_FALSE(names[2].IsBound());
    EXPECT_EQ(names[1].GetWidgetName(), "lstBare/0/lblName");
    EXPECT_EQ(names[0].GetWidgetName(), "lstBare/1/lblName");
    EXPECT_EQ(screen->FindWidget("lstBare/2/lblName"), nullptr);
    list.DeleteAllItems();
    EXPECT_EQ(screen->GetWidgetNames(), (std::vector<std::string>{"lstBare"}));
}

// A row's sub-item may sit in a group of its own row: hiding that row's
// group hides it, and only that row's.
TEST_F(WidgetListsTest, ARowsSubItemsFollowTheGroupOfTheirOwnRow)
{
    ASSERT_EQ(
        UI::BuildScreenFromText(*screen,
                                "screen = { widgets = { { name = 'lst', kind = 'customlist', rect = { 0, 1, 0, 1 }, "
                                "row_height = 0.1, rows = { r = { { name = 'grp', kind = 'group' }, "
                                "{ name = 'on', kind = 'radio', parent = 'grp', rect = { 0, 0.5, 0, 1 } } } } } } }",
                                "rows.lua"),
        1u);
    UI::CustomListBox list(screen, "lst");
    list.AddItem("r", false);
    list.AddItem("r", false);
    UI::GenericWidget group(screen, UI::CustomListBox::SubItemName("lst", 0, "grp").c_str());
    group.SetVisible(false);
    auto shown = [this](int32_t row) {
        return screen->FindWidget(UI::CustomListBox::SubItemName("lst", row, "on").c_str())->IsShown();
    };
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(1));
}

TEST_F(WidgetListsTest, AnEditBoxTypesAtItsCaretAndTellsOfChangesTabsAndCapture)
{
    UI::EditText edit(screen, "editName");
    std::vector<std::string> events;
    edit.BindEditTextBeginCapture([&] { events.push_back("capture"); });
    edit.BindEditTextTabbed([&] { events.push_back("tab"); });
    edit.BindEditTextChanged([&](const std::u16string& text, bool byUser) {
        events.push_back(std::string(text.begin(), text.end()) + (byUser ? " user" : " program"));
    });
    edit.SetText(u"ac");
    EXPECT_EQ(edit.GetCaretPos(), 2u);
    edit.StartCapturing();
    edit.StartCapturing(); // already capturing: told once

    auto press = [&](int32_t key, uint32_t modifiers = 0) {
        Plat::InputEvent e;
        e.kind = Plat::InputEventKind::Press;
        e.key = key;
        e.modifiers = modifiers;
        mgr.HandleInput(e);
    };
    edit.SetCaretPos(1);
    press('B');
    press(Plat::InputKey::Home);
    press(Plat::InputKey::Delete);
    press(Plat::InputKey::End);
    press('1', Plat::InputModifier::Shift);
    press(Plat::InputKey::Left);
    press(Plat::InputKey::Backspace);
    press(Plat::InputKey::Tab);
    EXPECT_EQ(edit.GetText(), u"b!");
    EXPECT_EQ(edit.GetCaretPos(), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"capture", "abc user", "bc user", "bc! user", "b! user", "tab"}));
    edit.SetCaretPos(99);
    EXPECT_EQ(edit.GetCaretPos(), 2u);
}

TEST_F(WidgetListsTest, LabelStylesReadBackAndProgressBarsHoldTheirValueToTheRange)
{
    UI::TextLabel label(screen, "lblTitle");
    label.SetFontName("title");
    label.SetDropShadow(true);
    label.SetTextColour(0xFF102030u);
    label.SetTextMultiline(true);
    EXPECT_EQ(label.GetFontName(), "title");
    EXPECT_TRUE(label.GetDropShadow());
    EXPECT_EQ(label.GetTextColour(), 0xFF102030u);
    EXPECT_TRUE(label.GetTextMultiline());
    UI::TextLabel unbound;
    EXPECT_EQ(unbound.GetFontName(), "");
    EXPECT_FALSE(unbound.GetDropShadow());

    UI::ProgressBar bar(screen, "barLoad");
    const std::pair<float, float> cases[] = {
        {0.25f, 0.25f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& [set, read] : cases) {
        bar.SetValue(set);
        EXPECT_EQ(bar.GetValue(), read) << set;
    }
}

} // namespace
