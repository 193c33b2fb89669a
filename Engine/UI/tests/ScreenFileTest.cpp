// Screen files: the widgets a file describes, the entries refused (each
// reported, the rest built), and the manager loading a screen's file
// through the file library.
#include "Engine/UI/ScreenFile.h"

#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/UI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The sample both the text test and the file test build from. It makes eight widgets, and that
// count is asserted in three places, so an added widget must change them all; the two widgets in
// the row template are not counted. The raw string leaves \195\169 for Lua to read as two decimal
// byte escapes.
const char* const kSample = R"(
screen = {
  widgets = {
    { name = "grpBox", kind = "group", rect = { 0.30, 0.70, 0.35, 0.65 }, fill = 0xC0101010 },
    { name = "lblTitle", kind = "text", parent = "grpBox", rect = { 0.32, 0.68, 0.36, 0.42 }, text = "Quit \195\169",
      font = "title", colour = 0xFF102030 },
    { name = "btnYes", kind = "button", parent = "grpBox", rect = { 0.35, 0.48, 0.56, 0.62 }, text = "Yes",
      textures = { normal = "art/ui/textures/button", hover = "art/ui/textures/button_hover" },
      tooltip = "Leave", enabled = false },
    { name = "editName", kind = "edit", max = 24, visible = false },
    { name = "radHigh", kind = "radio", group = "detail" },
    { name = "comboRace", kind = "combo", rect = { 0.1, 0.3, 0.1, 0.15 } },
    { name = "lstRows", kind = "customlist", rect = { 0.0, 1.0, 0.5, 1.0 }, row_height = 0.05,
      rows = { optionRow = { { name = "lblName", kind = "text", rect = { 0.0, 0.5, 0.0, 1.0 } },
                             { name = "ctmTrack", kind = "custom", rect = { 0.55, 0.95, 0.2, 0.8 } } } } },
    { name = "barLoad", kind = "progress" },
  },
}
)";

class ScreenFileTest : public ::testing::Test {
protected:
    // The manager is one instance shared by every test in the process, so it is shut down on both
    // sides: before, against what an earlier test left, and after, so that nothing from here
    // reaches the next.
    void SetUp() override { mgr.Shutdown(); }
    void TearDown() override { mgr.Shutdown(); }

    UI::ScreenManager& mgr = UI::ScreenManager::i();
};

TEST_F(ScreenFileTest, AFileBuildsItsWidgetsInFileOrder)
{
    // A screen made directly, outside the manager: building from text needs neither a file nor an
    // initialized manager.
    UI::Screen screen("QuitPopup");
    // Must be an ASSERT: the lines below dereference what FindWidget gives without a null check,
    // so a missing widget has to end the test here.
    ASSERT_EQ(UI::BuildScreenFromText(screen, kSample, "quit.lua"), 8u);
    std::vector<std::string> order;
    for (const UI::Widget* w : screen.GetWidgetsInOrder()) order.push_back(w->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"grpBox", "lblTitle", "btnYes", "editName", "radHigh", "comboRace",
                                               "lstRows", "barLoad"}));
    const UI::Widget& group = *screen.FindWidget("grpBox");
    // The file's "group" has no widget kind of its own: it becomes a Generic widget.
    EXPECT_EQ(group.GetKind(), UI::WidgetKind::Generic);
    EXPECT_EQ(group.fills[UI::kTextureNormal], 0xC0101010u);
    EXPECT_EQ(group.rect, (UI::Rect2f{0.30f, 0.70f, 0.35f, 0.65f}));

    const UI::Widget& title = *screen.FindWidget("lblTitle");
    EXPECT_EQ(title.GetKind(), UI::WidgetKind::TextLabel);
    EXPECT_EQ(title.parentName, "grpBox");
    // Bytes 195 and 169 are 0xC3 0xA9, the UTF-8 form of U+00E9, so the file's text is decoded
    // from UTF-8 and not widened byte by byte, which would give two characters.
    EXPECT_EQ(title.text, u"Quit \u00e9");
    EXPECT_EQ(title.fontName, "title");
    EXPECT_EQ(title.textColour, 0xFF102030u);

    const UI::Widget& yes = *screen.FindWidget("btnYes");
    EXPECT_EQ(yes.textures[UI::kTextureNormal], "art/ui/textures/button");
    EXPECT_EQ(yes.textures[UI::kTextureHover], "art/ui/textures/button_hover");
    EXPECT_EQ(yes.toolTip, u"Leave");
    EXPECT_FALSE(yes.enabled);
    EXPECT_EQ(screen.FindWidget("editName")->maxCharacters, 24u);
    EXPECT_FALSE(screen.FindWidget("editName")->visible);
    EXPECT_EQ(screen.FindWidget("radHigh")->radioGroup, "detail");
    EXPECT_EQ(screen.FindWidget("barLoad")->GetKind(), UI::WidgetKind::ProgressBar);

    // A custom list makes its rows from the file's template.
    UI::CustomListBox list(&screen, "lstRows");
    // The result is the new row's index, 0 for the first. The row's widgets get names made of
    // list, index and template name, as in "lstRows/0/ctmTrack" below.
    ASSERT_EQ(list.AddItem("optionRow", true), 0);
    const UI::Widget* track = screen.FindWidget("lstRows/0/ctmTrack");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetKind(), UI::WidgetKind::Custom);
    // Template rects are fractions of the row. The list's top is 0.5 and its row height 0.05, so
    // row 0 spans 0.50 to 0.55; the track's 0.2 and 0.8 give 0.5 + 0.2 * 0.05 = 0.51 and 0.5 + 0.8
    // * 0.05 = 0.54. Float rounding is why these are compared with NEAR.
    EXPECT_NEAR(track->rect.top, 0.51f, 1e-6f);
    EXPECT_NEAR(track->rect.bottom, 0.54f, 1e-6f);
}

// Puts one wrong entry at a time between two good ones, so each case shows both that the entry is
// refused and that building goes on past it.
TEST_F(ScreenFileTest, EachWrongEntryIsReportedNamingTheFileAndLeftOut)
{
    struct Case {
        const char* entry; // the second widget of the file
        const char* says;  // in its trace line
    };
    // The neighbours matter to some cases: "a" is an art label and "c" a group that comes later,
    // so parent = "a" fails by kind and parent = "c" by order. Others sit at number edges: 0/0 is
    // not a number, 1e9 is a number but too large for a rect, and 0x100000000 is one more than 32
    // bits hold.
    const Case cases[] = {
        {R"({ kind = "button" })", "no 'name'"},
        {R"({ name = "b" })", "no 'kind'"},
        {R"({ name = "b", kind = "slider" })", "unknown kind 'slider'"},
        {R"({ name = "a/b", kind = "button" })", "holds '/'"},
        {R"({ name = "a", kind = "button" })", "a widget of that name already"},
        {R"({ name = "b", kind = "button", rect = { 0, 1, 0 } })", "'rect' needs four numbers"},
        {R"({ name = "b", kind = "button", rect = { 0, 0/0, 0, 1 } })", "'rect' needs four numbers"},
        {R"({ name = "b", kind = "button", rect = { 0, 1e9, 0, 1 } })", "'rect' needs four numbers"},
        {R"({ name = "b", kind = "button", rect = { 0.5, 0.2, 0, 1 } })", "out of order"},
        {R"({ name = "b", kind = "button", colour = -1 })", "'colour' is no colour"},
        {R"({ name = "b", kind = "button", fill = 0x100000000 })", "'fill' is no colour"},
        {R"({ name = "b", kind = "edit", max = 1e12 })", "'max' is not a count"},
        {R"({ name = "b", kind = "button", text = 5 })", "'text' is of the wrong type"},
        {R"({ name = "b", kind = "button", visible = "yes" })", "'visible' is of the wrong type"},
        {R"({ name = "b", kind = "button", parent = "a" })", "is no group made before it"},
        {R"({ name = "b", kind = "button", parent = "c" })", "is no group made before it"},
        {R"({ name = "b", kind = "list", rows = { r = { } } })", "only a custom list has 'rows'"},
        {R"({ name = "b", kind = "customlist", rows = { r = { { name = "x" } } } })", "no 'kind'"},
        {R"({ name = "b", kind = "customlist", row_height = 0 })", "'row_height'"},
        {R"({ name = "b", kind = "button", align = "middle" })", "'align' is none of left, centre, right"},
        {R"({ name = "b", kind = "button", valign = "left" })", "'valign' is none of top, centre, bottom"},
        {R"({ name = "b", kind = "button", align = 1 })", "'align' is of the wrong type"},
        {R"({ name = "b", kind = "customlist", rows = { r = { { name = "x", kind = "button", parent = "g" },
                                                               { name = "g", kind = "group" } } } })",
         "its parent 'g' is no group made before it in the row"},
        {R"({ name = "b", kind = "customlist", rows = { r = { { name = "t", kind = "text" },
                                                               { name = "x", kind = "button", parent = "t" } } } })",
         "its parent 't' is no group made before it in the row"},
        {R"({ name = "b", kind = "button", bands = { 10 } })", "only an art label has 'bands'"},
        {R"({ name = "b", kind = "art", bands = { } })", "'bands' is no list"},
        {R"({ name = "b", kind = "art", bands = { 2 } })", "'bands' is no list"},
        {R"({ name = "b", kind = "art", bands = { 10, 10 } })", "'bands' is no list"},
        {R"({ name = "b", kind = "art", bands = { 10.5 } })", "'bands' is no list"},
        {R"({ name = "b", kind = "art", bands = { 4, 5, 6, 7, 8, 9, 10, 11, 12 } })", "'bands' is no list"},
        {R"({ name = "b", kind = "art", bands = { 10, x = 11 } })", "'bands' is no list"},
        {R"({ name = "b", kind = "art", bands = 10 })", "'bands' is of the wrong type"},
        {R"("button")", "not a table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The entry is pasted in as Lua source, so a case may be any expression, even the bare
        // string "button" that is no table.
        const std::string text = std::string("screen = { widgets = { { name = \"a\", kind = \"art\" }, ") + c.entry +
                                 ", { name = \"c\", kind = \"group\" } } }";
        UI::Screen screen("s");
        db::CaptureSink sink;
        // Two widgets made means just the neighbours. In the case that repeats the name "a", the
        // first widget keeps it and the second is dropped.
        EXPECT_EQ(UI::BuildScreenFromText(screen, text, "bad.lua"), 2u);
        // The prefix runs as far as ", widget" to pick out the lines about single entries, apart
        // from those about the file as a whole.
        const std::vector<std::string> lines = LinesStarting(sink, "UI -- Screen file 'bad.lua', widget");
        // One fault gives one line, not a chain of follow-on reports. The ASSERT also guards
        // lines[0] below.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_NE(screen.FindWidget("a"), nullptr);
        EXPECT_NE(screen.FindWidget("c"), nullptr);
    }
}

TEST_F(ScreenFileTest, AFileThatDoesNotParseOrHoldsTooManyWidgetsIsBoundedAndReported)
{
    // Each gives the screen nothing: the fault says why, for its notice.
    const struct {
        const char* text;
        // Part of the trace line, which is more detailed than the fault text beside it.
        const char* says;
        // The whole text handed back through the last argument, compared exactly, so rewording it
        // in the library breaks this test.
        const char* fault;
    } broken[] = {
        {"screen = { widgets = {", "does not parse", "its file does not parse"},
        {"while true do end", "does not parse", "its file does not parse"},
        {"widgets = {}", "no table 'screen'", "its file has no table 'screen'"},
        {"screen = { widgets = 5 }", "'screen.widgets' is not a table", "its file's 'screen.widgets' is not a table"},
        {"screen = { widgets = { { kind = 'art' }, 'button' } }", "no 'name'",
         "none of its file's widgets could be made"},
    };
    // The endless loop among these cases must be cut off by the loader, or the test would hang; it
    // is reported in the same words as a syntax error. The last case parses well but both of its
    // entries are wrong, which counts as a failed file.
    for (const auto& c : broken) {
        SCOPED_TRACE(c.text);
        UI::Screen screen("s");
        db::CaptureSink sink;
        // Filled beforehand, so a loader that left the string untouched would be caught here and
        // in the loop of good files below.
        std::string fault = "stale";
        EXPECT_EQ(UI::BuildScreenFromText(screen, c.text, "x.lua", &fault), 0u);
        EXPECT_TRUE(HasLineStarting(sink, "UI -- Screen file 'x.lua'"));
        // Just the first line is compared, because the last case has two wrong entries; "no
        // 'name'" belongs to the first of them.
        EXPECT_NE(LinesStarting(sink, "UI -- Screen file 'x.lua'")[0].find(c.says), std::string::npos);
        EXPECT_EQ(fault, c.fault);
        EXPECT_TRUE(screen.GetWidgetsInOrder().empty());
    }
    // Files that give what they mean to have not failed: no widgets at all,
    // or some entries left out beside good ones.
    for (const char* text : {"screen = {}", "screen = { widgets = {} }",
                             "screen = { widgets = { { kind = 'art' }, { name = 'a', kind = 'art' } } }"}) {
        SCOPED_TRACE(text);
        UI::Screen screen("s");
        std::string fault = "stale";
        // The count is not checked since it differs between the texts: the first two make no
        // widgets and the third makes one. What they share is an empty fault.
        UI::BuildScreenFromText(screen, text, "ok.lua", &fault);
        EXPECT_EQ(fault, "");
    }

    UI::Screen screen("s");
    db::CaptureSink sink;
    // The names w1 to w5000 all differ, so no entry is refused as a duplicate and the widget limit
    // alone stops the building.
    const char* many = "local w = {} for i = 1, 5000 do w[i] = { name = 'w' .. i, kind = 'art' } end "
                       "screen = { widgets = w }";
    EXPECT_EQ(UI::BuildScreenFromText(screen, many, "many.lua"), UI::kMaxWidgets);
    // One line covers all the entries past the limit; a line for each would flood the log.
    EXPECT_EQ(LinesStarting(sink, "UI -- Screen file 'many.lua'").size(), 1u);
}

TEST_F(ScreenFileTest, LoadScreenReadsTheScreensFileFromTheDataFolderWhenThereIsOne)
{
    TempFolder data("screens");
    data.Write("Art/UI/Screens/QuitPopup.lua", kSample);
    // The temporary folder stands in for the data folder under the alias "data". The tag "uitest"
    // is what RemoveAlias needs to take this entry out again.
    ASSERT_TRUE(FilePath::AddAlias("data", "uitest", 100, FilePathHD::Create(data.Path().c_str(), 1)));
    UI::Screen* quit = mgr.LoadScreen("QuitPopup");
    UI::Screen* other = mgr.LoadScreen("NoFile");
    // Joined to the screens folder, this name would lead back to the QuitPopup file that does
    // exist. An empty screen therefore shows that the name was refused, not that the file was
    // missing.
    UI::Screen* sneaky = mgr.LoadScreen("../Screens/QuitPopup");
    // A form registered for a screen with a file binds to the file's
    // widgets: they are made before the form is asked to fill the screen.
    data.Write("Art/UI/Screens/Registered.lua", kSample);
    // Notes how many widgets the screen holds at the moment OnCreate runs, the one point where the
    // order of loading and form set-up can be seen.
    struct Form : UI::ScreenImpl {
        size_t widgetsSeen = 0;
        void OnCreate(UI::Screen* screen) override { widgetsSeen = screen->GetWidgetsInOrder().size(); }
    } form;
    ASSERT_NE(mgr.CreateScreen("Registered", &form), nullptr);
    // Taken out before the checks below, because a failing ASSERT leaves the test at once and
    // would keep the alias, pointing at a deleted folder, for later tests.
    FilePath::RemoveAlias("data", "uitest");
    EXPECT_EQ(form.widgetsSeen, 8u);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->GetWidgetsInOrder().size(), 8u);
    ASSERT_NE(other, nullptr); // every caller gets a screen
    EXPECT_TRUE(other->GetWidgetsInOrder().empty());
    ASSERT_NE(sneaky, nullptr);
    EXPECT_TRUE(sneaky->GetWidgetsInOrder().empty());
    // A ':' ends the alias in a path such as the one below, so a screen name holding one gets no
    // path at all.
    EXPECT_EQ(UI::ScreenManager::ScreenFilePath("a:b"), "");
    EXPECT_EQ(UI::ScreenManager::ScreenFilePath("MainMenu"), "DATA:Art/UI/Screens/MainMenu.lua");
}

} // namespace
