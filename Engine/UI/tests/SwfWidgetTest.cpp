// The Flash widget recorder: what Invoke makes of its format and arguments,
// what it answers, and which handlers the movie's commands reach.
#include "Engine/UI/UI.h"

#include "Engine/UI/tests/RecordingRenderProxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A conversion whose argument is missing or of the wrong kind adds nothing to the text, while the
// characters around it are kept. The problem string tells whether everything fitted.
TEST(SwfFormat, FormatsEachConversionAndReportsMismatchesWithoutReadingPastTheArguments)
{
    struct Case {
        const char* name;
        const char* format;
        std::vector<UI::SwfArg> args;
        std::string text;
        bool matched; // every conversion had its argument of its kind, none left over
    };
    // Results are UTF-8 whichever width the argument had. With "%d-%ls" and just a 5, the number
    // and the dash come out and the missing text is dropped, giving "5-". Under %u, -1 becomes
    // 4294967295, its value as an unsigned 32-bit number. An unknown conversion or a percent sign
    // at the end is copied as it stands and reported.
    const Case cases[] = {
        {"no arguments", "", {}, "", true},
        {"integer", "%d", {-42}, "-42", true},
        {"narrow", "%s", {"btnEndTurn"}, "btnEndTurn", true},
        {"wide beyond ASCII", "%ls", {u"Ca\u00efra \U0001F600"}, "Ca\xc3\xafra \xf0\x9f\x98\x80", true},
        {"platform wide", "%ls", {L"W\u00e9st"}, "W\xc3\xa9st", true},
        {"several", "%d,%ls,%s,%u", {3, LocString(u"Hill"), std::string("hill"), -1}, "3,Hill,hill,4294967295", true},
        {"percent", "100%% %d", {7}, "100% 7", true},
        {"missing argument", "%d-%ls", {5}, "5-", false},
        {"text for an integer", "%d", {"x"}, "", false},
        {"narrow for wide", "%ls", {"x"}, "", false},
        {"extra argument", "%d", {1, 2}, "1", false},
        {"unknown conversion", "%f", {}, "%f", false},
        {"trailing percent", "50%", {}, "50%", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty so that a matching case passes only if the call clears it.
        std::string problem = "stale";
        EXPECT_EQ(UI::FormatSwfArguments(c.format, c.args, problem), c.text);
        EXPECT_EQ(problem.empty(), c.matched) << problem;
    }
}

// Provides a running manager with one Flash widget that has no player, so the widget works purely
// as a recorder. Initialize is needed here because PlaySound goes through the sound proxy given to
// it.
class SwfWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_mgr.Shutdown();
        ASSERT_TRUE(m_mgr.Initialize(&m_render, &m_sound, "x", false, "english", false));
        m_screen = m_mgr.CreateScreen("MetaMapMapView", nullptr);
        // No screen file is involved: binding a name that the screen does not have yet creates the
        // widget.
        ASSERT_TRUE(m_swf.Bind(m_screen, "Swf"));
    }
    void TearDown() override { m_mgr.Shutdown(); }

    // Knows one sample, "click", and answers null for other names. PlaySample compares addresses,
    // so a call with anything but that sample would leave a "?" in the list.
    struct RecordingSound : SoundProxy {
        void PlaySample(Inv::Resource* sample) override { played.push_back(sample == &known ? "click" : "?"); }
        bool IsSample2D(const char*) override { return true; }
        Inv::Resource* GetSample(const char* name) override { return std::string(name) == "click" ? &known : nullptr; }
        Inv::Resource known;
        std::vector<std::string> played;
    };

    uitest::RecordingRenderProxy m_render;
    RecordingSound m_sound;
    UI::ScreenManager& m_mgr = UI::ScreenManager::i();
    UI::Screen* m_screen = nullptr;
    UI::SwfWidget m_swf;
};

TEST_F(SwfWidgetTest, InvokeRecordsTheFormattedCallAndReturnsTheScriptedAnswer)
{
    // Without a scripted answer Invoke returns an empty string.
    EXPECT_EQ(m_swf.Invoke("_root.SetTurn", "%d of %d", 2, 10), "");
    // Answers are kept by method name and are handed back when that method is invoked.
    m_swf.GetMovie()->SetAnswer("_root.GetSelectedWargearID", "17");
    EXPECT_EQ(m_swf.Invoke("_root.GetSelectedWargearID", ""), "17");
    EXPECT_EQ(m_swf.Invoke("_root.SetName", "%ls", u"Vale"), "");
    // Calls are kept in order with their arguments already formatted: "%d of %d" with 2 and 10 is
    // stored as "2 of 10".
    const std::vector<UI::SwfCall> expected = {
        {"_root.SetTurn", "2 of 10"}, {"_root.GetSelectedWargearID", ""}, {"_root.SetName", "Vale"}};
    EXPECT_EQ(m_swf.GetMovie()->GetCalls(), expected);
    // A second proxy on the same widget sees the same movie.
    UI::SwfWidget again(m_screen, "Swf");
    EXPECT_EQ(again.GetMovie()->GetCalls().size(), 3u);
    // An unbound proxy calls nothing.
    UI::SwfWidget unbound;
    EXPECT_EQ(unbound.Invoke("_root.SetTurn", "%d", 1), "");
    // Still the three from before: the call through the unbound proxy was dropped.
    EXPECT_EQ(m_swf.GetMovie()->GetCalls().size(), 3u);
}

TEST_F(SwfWidgetTest, CommandsReachTheirBindingsOrTheUnrecognisedHandler)
{
    std::vector<std::string> heard;
    // Makes a handler that notes its label and the name it was given. The label is kept as a
    // pointer, which is fine for the string literals passed here.
    auto note = [&](const char* what) {
        return [&heard, what](const std::string& name) { heard.push_back(std::string(what) + ":" + name); };
    };
    m_swf.BindButtonClicked("btnEndTurn", note("click"));
    m_swf.BindButtonRollOver("btnEndTurn", note("over"));
    m_swf.BindButtonRollOut("btnEndTurn", note("out"));
    m_swf.BindEvent("OnScreenExitEnd", note("event"));
    // Hears what no other binding took. It is also given the proxy it was bound through, which is
    // checked against m_swf.
    m_swf.BindUnrecognizedCommand([&](UI::SwfWidget* widget, const std::string& command, const std::string& args) {
        heard.push_back("other:" + command + "(" + args + ")" + (widget == &m_swf ? "" : " wrong widget"));
    });
    m_mgr.ActivateScreen("MetaMapMapView");
    m_mgr.Flush();

    struct Case {
        const char* command;
        const char* args;
        std::string heard;
    };
    // The three button commands carry the button's name as their argument and are matched on both.
    // Any other command is looked up by its own name, and its argument is passed on only to the
    // handler for unrecognised ones.
    const Case cases[] = {
        {UI::SwfMovie::kButtonClicked, "btnEndTurn", "click:btnEndTurn"},
        {UI::SwfMovie::kButtonRollOver, "btnEndTurn", "over:btnEndTurn"},
        {UI::SwfMovie::kButtonRollOut, "btnEndTurn", "out:btnEndTurn"},
        {"OnScreenExitEnd", "", "event:OnScreenExitEnd"},
        // A button nobody bound is the movie's own command.
        {UI::SwfMovie::kButtonClicked, "btnOther", "other:ButtonClicked(btnOther)"},
        {"TerritorySelected", "3", "other:TerritorySelected(3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        heard.clear();
        // True even when just the unrecognised handler heard the command.
        EXPECT_TRUE(m_mgr.SendSwfCommand("MetaMapMapView", "Swf", c.command, c.args));
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
    }

    // A hidden movie takes no commands; nor does a missing widget.
    m_swf.SetVisible(false);
    EXPECT_FALSE(m_mgr.SendSwfCommand("MetaMapMapView", "Swf", UI::SwfMovie::kButtonClicked, "btnEndTurn"));
    EXPECT_FALSE(m_mgr.SendSwfCommand("MetaMapMapView", "Nothing", "OnScreenExitEnd", ""));
    // Shown again, so that hiding cannot be the reason for the refusal after Unbind.
    m_swf.SetVisible(true);

    // The handlers go with the proxy that bound them.
    m_swf.Unbind();
    // The widget itself is still there and visible, but the handler for unrecognised commands went
    // too, so nobody is left to hear this.
    EXPECT_FALSE(m_mgr.SendSwfCommand("MetaMapMapView", "Swf", UI::SwfMovie::kButtonClicked, "btnEndTurn"));
}

TEST_F(SwfWidgetTest, AHandlerThatUnloadsItsScreenEndsTheRoundSafely)
{
    int later = 0;
    // Bound first and so called first. It deletes the movie whose handlers are being gone through.
    m_swf.BindEvent("OnScreenExitEnd", [&](const std::string&) { m_mgr.UnloadScreen("MetaMapMapView"); });
    // A second proxy on the same widget adds its handler to the same event; in an undisturbed
    // round both would be called.
    UI::SwfWidget second(m_screen, "Swf");
    second.BindEvent("OnScreenExitEnd", [&](const std::string&) { ++later; });
    // Sent by the movie itself, outside the manager's handler rounds: the
    // screen goes at once, and the round stops with the movie's life.
    EXPECT_TRUE(m_swf.GetMovie()->SendEvent("OnScreenExitEnd"));
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(m_swf.IsBound());
    // The manager no longer finds the movie by name either, so later commands have nowhere to go.
    EXPECT_EQ(m_mgr.FindSwfMovie("MetaMapMapView", "Swf"), nullptr);
}

TEST_F(SwfWidgetTest, PlaySoundGoesThroughTheLibrarysSoundProxy)
{
    m_swf.PlaySound("click");
    m_swf.PlaySound("unknown");
    // The name is turned into a sample by GetSample and then played. "unknown" has no sample, and
    // PlaySample is not called for it, or a "?" would stand here.
    EXPECT_EQ(m_sound.played, std::vector<std::string>{"click"});
}

} // namespace
