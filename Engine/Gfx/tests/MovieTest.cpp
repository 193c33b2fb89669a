// The Flash-UI kit's movie player: movie files read or refused, functions
// that change elements from their arguments, and the pointer over buttons.
#include "Engine/Debug/Debug.h"
#include "Engine/Gfx/Movie.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Gfx::Movie;
using Gfx::MovieCommand;

// Reads a movie the test expects to be good. The fault text is dropped, so a refusal shows only as
// null and callers assert on that first. "test.lua" merely names the movie in trace lines; no file
// is opened.
std::unique_ptr<Movie> Read(const std::string& text)
{
    std::string fault;
    return Movie::FromText(text, "test.lua", fault);
}

// The trace lines of the movie reader.
std::vector<std::string> MovieLines(const db::CaptureSink& sink)
{
    std::vector<std::string> out;
    for (const std::string& line : sink.Texts()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Lines from other parts of the program are left out and cannot upset the counts.
        if (line.rfind("UI -- Flash movie", 0) == 0) out.push_back(line);
    }
    return out;
}

TEST(MovieFile, ReadsOrRefusesAndTellsEachFaultOnce)
{
    // `elements` is compared only when the movie is read. A refused movie with a wrong entry has
    // two lines, the entry's own first and then the refusal's, and `saying` is looked for in the
    // first.
    struct Case {
        const char* name;
        std::string text;
        bool read;
        size_t elements;
        size_t lines;       // trace lines about the movie
        const char* saying; // a part of the first of them ("" for none)
    };
    // A sound element put beside the wrong ones: with it the movie is still read, so a case shows
    // that only the bad entry is left out. Without it the same fault would have the whole movie
    // refused.
    const std::string button = R"({ name = "Ok", kind = "button", rect = { 0.1, 0.2, 0.1, 0.2 }, text = "Ok" })";
    const Case cases[] = {
        {"minimal", "movie = { elements = { " + button + " } }", true, 1, 0, ""},
        {"functions only", "movie = { functions = { OnScreenExit = { { 'event', 'OnScreenExitEnd' } } } }", true, 0, 0,
         ""},
        {"does not parse", "movie = { elements = {", false, 0, 1, "does not parse"},
        {"no table movie", "screen = {}", false, 0, 1, "no table 'movie'"},
        {"empty movie", "movie = {}", false, 0, 1, "no elements and no functions"},
        {"movie not a table", "movie = 5", false, 0, 1, "no table 'movie'"},
        {"every entry wrong", "movie = { elements = { { name = 'a', kind = 'slider' } } }", false, 0, 2,
         "unknown kind 'slider'"},
        {"unknown kind left out", "movie = { elements = { " + button + ", { name = 'x', kind = 'slider' } } }", true, 1,
         1, "unknown kind"},
        {"twice the same name", "movie = { elements = { " + button + ", " + button + " } }", true, 1, 1,
         "an element of that name already"},
        {"bad name", "movie = { elements = { { name = 'a/b', kind = 'panel' } } }", false, 0, 2, "holds a character"},
        {"rect out of order",
         "movie = { elements = { " + button + ", { name = 'p', kind = 'panel', rect = { 0.5, 0.1, 0, 1 } } } }", true,
         1, 1, "out of order"},
        {"rect past the bounds",
         "movie = { elements = { " + button + ", { name = 'p', kind = 'panel', rect = { 0, 99, 0, 1 } } } }", true, 1,
         1, "within -16..16"},
        {"parent not a panel",
         "movie = { elements = { " + button + ", { name = 't', kind = 'text', parent = 'Ok' } } }", true, 1, 1,
         "no panel made before it"},
        {"a key on a panel",
         "movie = { elements = { " + button + ", { name = 'p', kind = 'panel', key = 'escape' } } }", true, 1, 1,
         "only a button has a 'key'"},
        {"too many rows", "movie = { elements = { { name = 'l', kind = 'list', rows = 1000 } } }", false, 0, 2,
         "'rows'"},
        {"unknown operation",
         "movie = { elements = { " + button + " }, functions = { F = { { 'blink', 'Ok' }, { 'hide', 'Ok' } } } }", true,
         1, 1, "no operation 'blink'"},
        {"unknown element",
         "movie = { elements = { " + button + " }, functions = { F = { { 'hide', 'Nope' }, { 'hide', 'Ok' } } } }",
         true, 1, 1, "names the element 'Nope'"},
        {"templated element is looked up later",
         "movie = { elements = { " + button + " }, functions = { F = { { 'hide', 'Item%1' } } } }", true, 1, 0, ""},
        {"text too long",
         "movie = { elements = { " + button + ", { name = 't', kind = 'text', text = '" + std::string(5000, 'x') +
             "' } } }",
         true, 1, 1, "longer than 4096"},
        {"delay outside an event",
         "movie = { elements = { " + button + " }, functions = { F = { { 'hide', 'Ok', delay = 1 } } } }", true, 1, 2,
         "'delay'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink must exist before the movie is read to catch its lines, and a new one for each
        // case keeps the counts apart.
        db::CaptureSink sink;
        std::string fault;
        const std::unique_ptr<Movie> movie = Movie::FromText(c.text, "test.lua", fault);
        ASSERT_EQ(movie != nullptr, c.read) << fault;
        // The fault is filled only on refusal. An entry that was left out is told in the trace and
        // leaves the fault empty.
        EXPECT_EQ(fault.empty(), c.read) << fault;
        if (movie) {
            EXPECT_EQ(movie->GetElements().size(), c.elements);
        }
        const std::vector<std::string> lines = MovieLines(sink);
        // This has to stop the case on a mismatch, with the first line shown to tell which fault
        // was reported instead.
        ASSERT_EQ(lines.size(), c.lines) << (lines.empty() ? std::string() : lines.front());
        if (!lines.empty()) {
            EXPECT_NE(lines.front().find("'test.lua'"), std::string::npos) << lines.front();
            EXPECT_NE(lines.front().find(c.saying), std::string::npos) << lines.front();
        }
    }
}

TEST(MovieFile, BoundsTheCountsOfElementsAndActions)
{
    std::string many = "movie = { elements = {";
    // Five elements too many, so that one line for the lot can be told from one line for each.
    for (size_t i = 0; i < Gfx::kMaxElements + 5; ++i)
        many += "{ name = 'e" + std::to_string(i) + "', kind = 'panel' },";
    many += "} }";
    db::CaptureSink sink;
    const std::unique_ptr<Movie> movie = Read(many);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetElements().size(), Gfx::kMaxElements);
    EXPECT_EQ(MovieLines(sink).size(), 1u) << "one line for everything past the bound";

    std::string actions = "movie = { elements = { { name = 'p', kind = 'panel' } }, functions = { Long = {";
    // One action past the bound. Unlike the element list, which is cut at its limit, a function
    // that is too long is left out whole, since running only its first actions would leave a
    // screen half changed.
    for (size_t i = 0; i < Gfx::kMaxActions + 1; ++i) actions += "{ 'hide', 'p' },";
    actions += "}, Short = { { 'show', 'p' } } } }";
    const std::unique_ptr<Movie> bounded = Read(actions);
    ASSERT_NE(bounded, nullptr);
    EXPECT_FALSE(bounded->HasFunction("Long"));
    // The "_root." prefix is taken off here just as it is for Call.
    EXPECT_TRUE(bounded->HasFunction("_root.Short"));
}

// The movie the play tests share. Attack and txtReq lie in Sidebar and show only with it; the
// items and the list stand outside. The variables id0 and id1 are not declared, so they read as ""
// until SetItemEntryWidgetData sets them. The list keeps two rows, which makes the third one added
// push out the first.
const char* const kSidebar = R"lua(
movie = {
  elements = {
    { name = "Sidebar", kind = "panel", rect = { 0.7, 1.0, 0.0, 1.0 }, fill = 0xC0101010 },
    { name = "Attack", kind = "button", parent = "Sidebar", rect = { 0.75, 0.95, 0.1, 0.2 }, text = "Attack" },
    { name = "txtReq", kind = "text", parent = "Sidebar", rect = { 0.75, 0.95, 0.3, 0.4 } },
    { name = "lstLog", kind = "list", rect = { 0.0, 0.3, 0.8, 1.0 }, rows = 2 },
    { name = "Item0", kind = "button", rect = { 0.1, 0.2, 0.1, 0.2 }, send = "HighlightedItem",
      on_click = { { "set", "selected", "$(id0)" }, { "select", "Item0" } } },
    { name = "Item1", kind = "button", rect = { 0.1, 0.2, 0.3, 0.4 }, send = "HighlightedItem",
      on_click = { { "set", "selected", "$(id1)" }, { "select", "Item1" } } },
  },
  functions = {
    SetRequisition = { { "text", "txtReq", "Requisition %1 (+%2) 100%%" } },
    SidebarHide = { { "hide", "Sidebar" }, { "event", "OnSidebarExitEnd", delay = 0.5 } },
    SidebarShow = { { "show", "Sidebar" } },
    SetButtonAttackHidden = { { "hide", "Attack" } },
    SetButtonAttackEnabled = { { "show", "Attack" }, { "enable", "Attack" } },
    SetButtonAttackDisabled = { { "show", "Attack" }, { "disable", "Attack" } },
    SetAIRace = { { "add", "lstLog", "%1 moves", unless = { "%1", "none" } } },
    SetItemEntryWidgetData = { { "set", "id%1", "%4" }, { "text", "Item%1", "%2" } },
    GetSelectedWargearID = { { "return", "$(selected)" } },
    MoveAttack = { { "move", "Attack", "%1", "%2" } },
  },
  variables = { selected = "-1" },
}
)lua";

TEST(MoviePlay, FunctionsChangeTheirElementsFromTheirArguments)
{
    const std::unique_ptr<Movie> movie = Read(kSidebar);
    ASSERT_NE(movie, nullptr);
    std::string result;
    ASSERT_TRUE(movie->Call("_root.SetRequisition", {"250", "15"}, result));
    // %1 and %2 become the arguments and %% becomes a single percent sign.
    EXPECT_EQ(movie->Find("txtReq")->text, u"Requisition 250 (+15) 100%");
    EXPECT_TRUE(movie->Call("SetRequisition", {"7"}, result)) << "a call with fewer arguments";
    // The missing second argument expands to "", which leaves "(+)".
    EXPECT_EQ(movie->Find("txtReq")->text, u"Requisition 7 (+) 100%");

    EXPECT_FALSE(movie->Call("_root.NoSuchFunction", {}, result));

    ASSERT_TRUE(movie->Call("_root.SetButtonAttackDisabled", {}, result));
    EXPECT_FALSE(movie->Find("Attack")->enabled);
    ASSERT_TRUE(movie->Call("_root.SidebarHide", {}, result));
    EXPECT_FALSE(movie->IsShown(*movie->Find("Attack"))) << "hidden with its panel";
    // Hiding the panel leaves the button's own flag alone, so showing the panel again brings the
    // button back without a call of its own.
    EXPECT_TRUE(movie->Find("Attack")->visible);

    // The list keeps its newest rows; "none" adds nothing.
    for (const char* race : {"herd", "none", "wolves", "crows"})
        movie->Call("_root.SetAIRace", {race, race, race}, result);
    // Three rows were added to a list of two: "herd" came first and has gone, and the `unless`
    // condition skipped "none".
    EXPECT_EQ(movie->Find("lstLog")->rows, (std::vector<std::u16string>{u"wolves moves", u"crows moves"}));

    // Variables hold what a function was given; another reads them back.
    movie->Call("_root.SetItemEntryWidgetData", {"1", "Iron horns", "horns", "17"}, result);
    // The call joined its first argument into the names, so "1" wrote to Item1 and to the variable
    // id1.
    EXPECT_EQ(movie->Find("Item1")->text, u"Iron horns");
    ASSERT_TRUE(movie->Call("_root.GetSelectedWargearID", {}, result));
    // Only id1 was set, to "17". `selected` changes when an item's on_click runs, and nothing has
    // been clicked yet.
    EXPECT_EQ(result, "-1");

    ASSERT_TRUE(movie->Call("_root.MoveAttack", {"0.5", "0.25"}, result));
    // Attack was 0.2 wide and 0.1 high, so with its corner at (0.5, 0.25) its right edge is 0.7
    // and its bottom 0.35. The rects are compared exactly, without tolerance, so even a change in
    // the order of the arithmetic can show here.
    EXPECT_EQ(movie->Find("Attack")->rect, (Gfx::MovieRect{0.5f, 0.7f, 0.25f, 0.35f}));
    db::CaptureSink sink;
    // "left" is no number and 1e99 is beyond what a float holds. The same call is made twice to
    // show that a repeated fault is traced once.
    movie->Call("_root.MoveAttack", {"left", "1e99"}, result);
    movie->Call("_root.MoveAttack", {"left", "1e99"}, result);
    EXPECT_EQ(movie->Find("Attack")->rect.left, 0.5f) << "a bad place moves nothing";
    EXPECT_EQ(MovieLines(sink).size(), 1u) << "told once";
}

TEST(MoviePlay, EventsWaitForTheirDelayAndNeverComeInsideTheCall)
{
    const std::unique_ptr<Movie> movie = Read(kSidebar);
    ASSERT_NE(movie, nullptr);
    std::string result;
    movie->Call("_root.SidebarHide", {}, result);
    // The clock has not moved since the call, so the event cannot be due yet.
    EXPECT_TRUE(movie->TakeCommands().empty());
    movie->Advance(0.3f);
    EXPECT_TRUE(movie->TakeCommands().empty());
    // The two steps add up: 0.3 is short of the 0.5 second delay, 0.6 is past it.
    movie->Advance(0.3f);
    EXPECT_EQ(movie->TakeCommands(), (std::vector<MovieCommand>{{"OnSidebarExitEnd", ""}}));
    EXPECT_FALSE(movie->HasPendingCommands());
}

TEST(MoviePlay, RewindingGoesBackToTheFirstFrame)
{
    const std::unique_ptr<Movie> movie = Read(kSidebar);
    ASSERT_NE(movie, nullptr);
    std::string result;
    movie->Call("_root.SetRequisition", {"250"}, result);
    movie->Call("_root.SetItemEntryWidgetData", {"0", "Helm", "helm", "4"}, result);
    // This point lies on Attack, so the movie now has a hovered button and a roll-over waiting.
    // With the delayed event of the next call, Rewind has both kinds of command to drop.
    movie->PointerMove(0.85f, 0.15f);
    movie->Call("_root.SidebarHide", {}, result);
    movie->Rewind();
    EXPECT_TRUE(movie->IsShown(*movie->Find("Attack")));
    EXPECT_EQ(movie->Find("txtReq")->text, u"");
    EXPECT_EQ(movie->GetVariable("id0"), "");
    // A variable the file declares returns to its declared value, while id0, which it does not,
    // reads as "" again.
    EXPECT_EQ(movie->GetVariable("selected"), "-1");
    EXPECT_EQ(movie->GetHovered(), "");
    // One second is past the event's 0.5, so an event that outlived the rewind would come out
    // here.
    movie->Advance(1.0f);
    EXPECT_TRUE(movie->TakeCommands().empty()) << "what the last visit sent is dropped";
}

TEST(MoviePlay, ThePointerRollsOverAndClicksButtonsAsAFlashMovieReportsThem)
{
    const std::unique_ptr<Movie> movie = Read(kSidebar);
    ASSERT_NE(movie, nullptr);
    const std::string click = Movie::kButtonClicked, over = Movie::kButtonRollOver, out = Movie::kButtonRollOut;

    // The hit test: buttons and panels with art stop the pointer; a list,
    // a text and the empty movie beside them do not.
    struct Hit {
        float x, y;
        const char* element; // nullptr: let through
    };
    // At (0.85, 0.15) Attack and Sidebar overlap and the later element wins. At (0.85, 0.35) the
    // text lets the pointer through to the filled panel behind it. Attack and Item0 have no fill,
    // yet a shown button stops the pointer all the same.
    for (const Hit& h : {Hit{0.85f, 0.15f, "Attack"}, Hit{0.85f, 0.35f, "Sidebar"}, Hit{0.1f, 0.9f, nullptr},
                         Hit{0.5f, 0.5f, nullptr}, Hit{0.15f, 0.15f, "Item0"}}) {
        SCOPED_TRACE(std::to_string(h.x) + "," + std::to_string(h.y));
        const Gfx::MovieElement* hit = movie->HitTest(h.x, h.y);
        EXPECT_EQ(hit ? hit->name : std::string(), h.element ? h.element : "");
    }

    EXPECT_TRUE(movie->PointerMove(0.85f, 0.15f));
    // Still on the same button, so this move adds no second roll-over to the list checked below.
    EXPECT_TRUE(movie->PointerMove(0.86f, 0.16f));
    EXPECT_TRUE(movie->PointerPress(0.86f, 0.16f));
    EXPECT_TRUE(movie->PointerRelease(0.86f, 0.16f));
    // Off the button but still on the panel: the button rolls out, yet the move returns true
    // because the panel stops the pointer.
    EXPECT_TRUE(movie->PointerMove(0.85f, 0.5f));
    // Button commands are due at once, without an Advance, unlike the events of a function.
    EXPECT_EQ(movie->TakeCommands(), (std::vector<MovieCommand>{{over, "Attack"}, {click, "Attack"}, {out, "Attack"}}));

    // A release off the button pressed clicks nothing; a disabled button
    // is rolled over but not clicked.
    movie->PointerPress(0.85f, 0.15f);
    // No move comes between the press and this release, yet both a roll-over and a roll-out are
    // expected: press and release also update which button is hovered.
    movie->PointerRelease(0.85f, 0.5f);
    std::string result;
    movie->Call("_root.SetButtonAttackDisabled", {}, result);
    movie->PointerPress(0.85f, 0.15f);
    movie->PointerRelease(0.85f, 0.15f);
    // The first two come from the press on Attack and the release beside it, the last from
    // pressing the disabled button. Attack is still hovered afterwards, which the next step relies
    // on.
    EXPECT_EQ(movie->TakeCommands(), (std::vector<MovieCommand>{{over, "Attack"}, {out, "Attack"}, {over, "Attack"}}));

    // A hidden button rolls out and takes no click.
    movie->Call("_root.SidebarHide", {}, result);
    // The roll-out comes though the pointer did not move. The event SidebarHide queued is missing
    // because this test never advances the clock, and it stays out of the later lists for the same
    // reason.
    EXPECT_EQ(movie->TakeCommands(), (std::vector<MovieCommand>{{out, "Attack"}}));
    // With the panel hidden nothing is left at this point to stop the pointer, so press and
    // release both report false.
    EXPECT_FALSE(movie->PointerPress(0.85f, 0.15f));
    EXPECT_FALSE(movie->PointerRelease(0.85f, 0.15f));
    EXPECT_TRUE(movie->TakeCommands().empty());

    // A button's own actions run before it reports the name it sends.
    movie->Call("_root.SetItemEntryWidgetData", {"0", "Helm", "helm", "4"}, result);
    movie->Call("_root.SetItemEntryWidgetData", {"1", "Horns", "horns", "17"}, result);
    movie->PointerPress(0.15f, 0.35f);
    movie->PointerRelease(0.15f, 0.35f);
    // The release left Item1 hovered; leaving the movie is what produces the final roll-out.
    movie->PointerLeave();
    EXPECT_EQ(movie->TakeCommands(),
              (std::vector<MovieCommand>{{over, "Item1"}, {click, "HighlightedItem"}, {out, "Item1"}}));
    movie->Call("_root.GetSelectedWargearID", {}, result);
    // The click copied id1, set to "17" above, into `selected`. Item0's id holds "4", so the
    // result also tells which item's actions ran.
    EXPECT_EQ(result, "17");
    EXPECT_TRUE(movie->Find("Item1")->selected);
    EXPECT_FALSE(movie->Find("Item0")->selected);
}

} // namespace
