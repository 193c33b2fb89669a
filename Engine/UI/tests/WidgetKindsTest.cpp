// Text list boxes, edit boxes and widget update handlers of the headless
// widget tree.
#include "Engine/UI/UI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives a few widget kinds with no renderer set up: each test binds proxies by name to widgets of
// one plain screen, calls them and reads the result back through the proxy or the screen. The
// screen manager is a single shared instance, so the fixture shuts it down before and after each
// test, and the screen pointer holds only in between. Most tests also try a refused call, such as
// one on an unbound proxy or with a bad index, which must report failure and change nothing.
class WidgetKindsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.Shutdown();
        screen = mgr.CreateScreen("s", nullptr);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override { mgr.Shutdown(); }

    UI::ScreenManager& mgr = UI::ScreenManager::i();
    UI::Screen* screen = nullptr;
};

TEST_F(WidgetKindsTest, ListRowsKeepOrderTextAndData)
{
    UI::TextListBox unbound;
    EXPECT_EQ(unbound.AddItem("row", u"x", 1, true), UI::TextListBox::LBI_Null);
    EXPECT_EQ(unbound.GetItemCount(), 0);

    UI::TextListBox list(screen, "lstLines");
    EXPECT_EQ(list.AddItem("chatline", u"one", 10, true), 0);
    EXPECT_EQ(list.AddItem("chatline", u"two", -20, true), 1);
    EXPECT_EQ(list.AddItem("chatline", u"three", 30, false), 2);
    // Row 0 goes and the rows behind it move down by one, so "two" is read at 0 below and index 2
    // is now the first one past the end.
    ASSERT_TRUE(list.DeleteItem(0));
    for (int32_t bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(list.DeleteItem(bad));
        EXPECT_EQ(list.GetItemData(bad), UI::TextListBox::NULLITEMDATA);
        EXPECT_EQ(list.GetItemText(bad), u"");
        EXPECT_EQ(list.GetItemName(bad), "");
    }
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0), u"two");
    EXPECT_EQ(list.GetItemData(0), -20);
    EXPECT_EQ(list.GetItemText(1), u"three");
    EXPECT_EQ(list.GetItemName(1), "chatline");

    // Another kind under the list's name is refused.
    UI::EditText edit;
    EXPECT_FALSE(edit.Bind(screen, "lstLines"));
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(WidgetKindsTest, EditCompletesOnlyWhileCapturingAndEndsTheCapture)
{
    UI::EditText edit(screen, "txtEntry");
    std::vector<std::pair<bool, std::u16string>> completed;
    ASSERT_TRUE(edit.BindEditTextComplete([&](bool cancelled, const std::u16string& text) {
        completed.emplace_back(cancelled, text);
        // The text was copied into the record on the line before, so clearing the box cannot
        // change what is compared later.
        edit.SetText(u""); // handlers may change the box under the call
    }));

    edit.SetText(u"hello");
    EXPECT_FALSE(screen->CompleteEdit("txtEntry", false)); // not typing
    edit.StartCapturing();
    EXPECT_TRUE(edit.IsCapturing());
    // Completing runs the handler and ends the capture, so the second call below is refused and
    // adds no third entry to the record.
    EXPECT_TRUE(screen->CompleteEdit("txtEntry", false));
    EXPECT_FALSE(edit.IsCapturing());
    EXPECT_FALSE(screen->CompleteEdit("txtEntry", true)); // capture ended
    edit.SetText(u"bye");
    edit.StartCapturing();
    EXPECT_TRUE(screen->CompleteEdit("txtEntry", true));
    EXPECT_EQ(completed, (std::vector<std::pair<bool, std::u16string>>{{false, u"hello"}, {true, u"bye"}}));
    edit.StartCapturing();
    edit.SetVisible(false); // hiding the box gives the keyboard back
    EXPECT_FALSE(edit.IsCapturing());
    EXPECT_FALSE(screen->CompleteEdit("txtEntry", false));
    EXPECT_FALSE(screen->CompleteEdit("missing", false));

    // The maximum cuts the text it holds and every later text.
    edit.SetText(u"abcdef");
    edit.SetMaxCharacters(4);
    EXPECT_EQ(edit.GetText(), u"abcd");
    edit.SetText(u"123456");
    EXPECT_EQ(edit.GetText(), u"1234");
    // Zero lifts the limit: the same six characters that were just cut to four now stay whole.
    edit.SetMaxCharacters(0);
    edit.SetText(u"123456");
    EXPECT_EQ(edit.GetText(), u"123456");
}

TEST_F(WidgetKindsTest, WidgetUpdatesRunWithTheActiveScreenAndDieWithTheirProxy)
{
    std::vector<std::string> calls;
    // Held by pointer so that the other widget's handler can destroy it in the middle of an update
    // round.
    auto held = std::make_unique<UI::WidgetProxy>(screen, "b");
    UI::WidgetProxy first(screen, "a");
    first.SetVisible(false); // hidden widgets are updated too
    ASSERT_TRUE(first.BindUpdate([&](float dt) {
        // The cast drops the fraction: 0.5 gives "a5", and 0.25 gives 2.5 and so "a2".
        calls.push_back(std::string("a").append(std::to_string(static_cast<int>(dt * 10))));
        held.reset(); // the later handler goes before its turn
    }));
    ASSERT_TRUE(held->BindUpdate([&](float) { calls.push_back("b"); }));

    mgr.Update(0.5f); // screen not active yet
    EXPECT_TRUE(calls.empty());
    // Activation is only asked for here; the flush carries it out, and updates reach the screen's
    // widgets from then on.
    mgr.ActivateScreen("s");
    mgr.Flush();
    mgr.Update(0.5f);
    mgr.Update(0.25f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a5", "a2"}));

    UI::WidgetProxy unbound;
    EXPECT_FALSE(unbound.BindUpdate([](float) {}));
}

} // namespace
